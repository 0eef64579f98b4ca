/*
 * Lets the person pick one of three choices and turns the pick into an optional PriceAlert. The
 * constructor fills the form from the current alert, followChoice() keeps just the chosen entry
 * usable, and accept() checks the number before the dialog may close. The result is in chosen_ by
 * the time the accepted signal goes out; a rejected dialog leaves chosen_ empty, which looks the
 * same as "No alert", so it must not be read then.
 */
#include "company/price_alert_dialog.h"

#include "theme/theme.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vellmore::app {

namespace {

QLabel* plainLabel(const QString& text) {
    auto* label = new QLabel(text);
    // Without this QLabel guesses the format, and a symbol that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

PriceAlertDialog::PriceAlertDialog(const QString& symbol, const std::optional<PriceAlert>& current,
                                   const QString& price, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Price alert for ") + symbol.simplified());
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(themePadding());

    auto* intro = plainLabel(QStringLiteral("Tell me, in a desktop notice, once a refresh of the "
                                            "watchlist finds that %1 has crossed the line:")
                                 .arg(symbol.simplified()));
    intro->setWordWrap(true);
    column->addWidget(intro);

    none_ = new QRadioButton(QStringLiteral("No alert"));
    change_ = new QRadioButton(QStringLiteral("When the change passes ±"));
    price_ = new QRadioButton(QStringLiteral("When the price crosses"));
    changeEntry_ = new QLineEdit;
    changeEntry_->setPlaceholderText(QStringLiteral("3"));
    changeEntry_->setAccessibleName(QStringLiteral("Change in percent"));
    priceEntry_ = new QLineEdit;
    priceEntry_->setPlaceholderText(price.simplified().isEmpty() ? QStringLiteral("10.50")
                                                                 : price.simplified());
    priceEntry_->setAccessibleName(QStringLiteral("Price"));
    auto* group = new QButtonGroup(this);
    group->addButton(none_);
    group->addButton(change_);
    group->addButton(price_);

    // One row per choice, each starting at the left edge, so the arrow keys go down and up
    // through them in order.
    auto row = [column](std::initializer_list<QWidget*> widgets, QWidget* stretching) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        for (QWidget* w : widgets)
            line->addWidget(w, w == stretching ? 1 : 0);
        if (stretching == nullptr) line->addStretch(1);
        column->addLayout(line);
    };
    row({none_}, nullptr);
    row({change_, changeEntry_, plainLabel(QStringLiteral("%"))}, changeEntry_);
    row({price_, priceEntry_}, priceEntry_);

    problem_ = plainLabel(QString());
    problem_->setWordWrap(true);
    problem_->hide();
    column->addWidget(problem_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PriceAlertDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PriceAlertDialog::reject);

    if (!current) {
        none_->setChecked(true);
    } else if (current->kind == AlertKind::ChangePasses) {
        change_->setChecked(true);
        // Written in the C locale with up to 12 significant digits, the same form the watchlist
        // note uses, so 3.5 appears as "3.5" whatever the system's locale.
        changeEntry_->setText(QLocale::c().toString(current->threshold, 'g', 12));
    } else {
        price_->setChecked(true);
        priceEntry_->setText(QLocale::c().toString(current->threshold, 'g', 12));
    }
    // Connected after the first choice is checked, hence the direct call below to set the entries
    // up. Moving from one choice to another toggles two buttons and runs followChoice() twice; it
    // only reads the current state, so the last run settles it.
    connect(group, &QButtonGroup::buttonToggled, this, [this] { followChoice(); });
    followChoice();
}

void PriceAlertDialog::followChoice() {
    // The entry that is switched off keeps its text, so going back to that choice brings the
    // number back.
    changeEntry_->setEnabled(change_->isChecked());
    priceEntry_->setEnabled(price_->isChecked());
    problem_->hide();
}

void PriceAlertDialog::accept() {
    if (none_->isChecked()) {
        chosen_.reset();
        QDialog::accept();
        return;
    }
    const bool change = change_->isChecked();
    QLineEdit* entry = change ? changeEntry_ : priceEntry_;
    const auto value = readThreshold(entry->text());
    // Returning without QDialog::accept() is what keeps the dialog open. Neither chosen_ nor the
    // typed text is changed, and the message stays until another choice is made or the dialog
    // closes.
    if (!value) {
        problem_->setText(change ? QStringLiteral("Enter the change in percent, a number above 0.")
                                 : QStringLiteral("Enter the price, a number above 0."));
        problem_->show();
        entry->setFocus(Qt::OtherFocusReason);
        // The focus goes to the entry, not to the message, so this event lets a screen reader
        // notice the label's new text.
        QAccessibleEvent event(problem_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
        return;
    }
    // Stored before QDialog::accept(), because that call emits accepted and the listener reads
    // chosen() there. The side is left Unknown: the dialog has no full quote, and
    // PriceAlerts::setAlert() works the side out from the watched row.
    chosen_ = PriceAlert{change ? AlertKind::ChangePasses : AlertKind::PriceCrosses, *value,
                         AlertSide::Unknown};
    QDialog::accept();
}

} // namespace vellmore::app
