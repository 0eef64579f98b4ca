/*
 * Shows where the local store lies, how big it is and which copies were set aside, and lets the
 * person empty it. refresh fills the label from an asynchronous read of the store and remembers
 * the set-aside names, which confirm then lists in its question. Agreeing sets forgetting_ and
 * starts the emptying; the store's forgotten signal clears the flag and reads the figures again.
 * While the flag is set, refresh shows only the progress text and late read results are dropped.
 */
#include "settings/saved_data.h"

#include "base/app_store.h"
#include "theme/theme.h"
#include "widgets/heading.h"
#include "widgets/plain_label.h"

#include <QCheckBox>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellmore::app {

namespace {

const QString forgetText = QStringLiteral("Forget saved stories and answers");

} // namespace

SavedDataGroup::SavedDataGroup(AppStore& store, QWidget* parent)
    : QGroupBox(QStringLiteral("Saved data"), parent), store_(store) {
    setFlat(true);
    auto* column = new QVBoxLayout(this);
    const int pad = themePadding();
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(pad);
    where_ = plainLabel(QString());
    where_->setObjectName(QStringLiteral("savedDataWhere"));
    forget_ = new QPushButton(forgetText);
    forget_->setObjectName(QStringLiteral("forgetSavedData"));
    column->addWidget(where_);
    column->addWidget(forget_, 0, Qt::AlignLeft);
    boldGroupTitle(this);

    connect(forget_, &QPushButton::clicked, this, &SavedDataGroup::confirm);
    connect(&store, &AppStore::opened, this, &SavedDataGroup::refresh);
    // The flag must fall before refresh runs, or refresh would return early and leave
    // "Forgetting…" standing.
    connect(&store, &AppStore::forgotten, this, [this] {
        forgetting_ = false;
        refresh();
    });
    refresh();
}

void SavedDataGroup::showEvent(QShowEvent* event) {
    QGroupBox::showEvent(event);
    refresh();
}

void SavedDataGroup::refresh() {
    if (forgetting_) {
        // The button keeps the keyboard; presses wait until the store is empty.
        where_->setText(QStringLiteral("Forgetting…"));
        return;
    }
    // The button stays off until a read has answered; the store's opened signal brings control
    // back here to ask for one.
    if (!store_.isOpen()) {
        where_->setText(QStringLiteral("Opening…"));
        forget_->setEnabled(false);
        return;
    }
    // Read behind the writes already handed over, so the size counts them.
    store_.read(
        this, [](const store::Store& s) { return s.info(); },
        [this](store::StoreInfo info) {
            // A read asked for before the confirmation can answer after it. Its figures are then
            // out of date and would overwrite "Forgetting…".
            if (forgetting_) return;
            const QString path = QString::fromStdString(store::pathText(info.path));
            // Runs repeat, so the list is rebuilt from nothing each time; otherwise the names
            // would double. confirm uses the list as it was last read.
            setAside_.clear();
            for (const auto& copy : info.setAside)
                setAside_ << QString::fromStdString(store::pathText(copy.filename()));
            if (info.available) {
                const QString copies = setAside_.isEmpty()
                                           ? QString()
                                           : QStringLiteral("Set aside beside it: ") +
                                                 setAside_.join(QStringLiteral(", ")) +
                                                 QLatin1Char('\n');
                // The C locale keeps the figure the same on all systems, with one decimal and
                // steps of 1024: 1536 bytes read as "1.5 kB".
                where_->setText(path + QLatin1Char('\n') + copies +
                                QLocale::c().formattedDataSize(info.sizeBytes, 1,
                                                               QLocale::DataSizeTraditionalFormat));
            } else {
                where_->setText((path.isEmpty() ? QString() : path + QLatin1Char('\n')) +
                                QStringLiteral("Nothing is saved: ") +
                                QString::fromStdString(info.reason));
            }
            forget_->setEnabled(info.available);
        });
}

void SavedDataGroup::confirm() {
    // The button is left enabled during the emptying, so a second press arrives here and must be
    // swallowed.
    if (forgetting_) return;
    if (confirmation_ != nullptr) {
        confirmation_->raise();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Forget saved data"),
                                forgetText + QLatin1Char('?'), QMessageBox::NoButton, window());
    box->setTextFormat(Qt::PlainText);
    QString removed = QStringLiteral(
        "The saved wires and stories, the read marks, the Vavavud answers and the watchlist "
        "are removed from this computer.");
    // Copies set aside as damaged or foreign hold the same kind of data: they go too.
    if (!setAside_.isEmpty())
        removed += QStringLiteral("\n\nThe copies set aside beside the store are deleted too: ") +
                   setAside_.join(QStringLiteral(", ")) + QLatin1Char('.');
    box->setInformativeText(removed);
    // Off unless the person asks: Forget forgets everything.
    auto* keepKept = new QCheckBox(QStringLiteral("Keep the stories I kept"));
    keepKept->setObjectName(QStringLiteral("forgetKeepsKept"));
    box->setCheckBox(keepKept);
    QPushButton* yes = box->addButton(QStringLiteral("Forget"), QMessageBox::DestructiveRole);
    yes->setObjectName(QStringLiteral("confirmForget"));
    QPushButton* no = box->addButton(QMessageBox::Cancel);
    // Cancel is both the default and the escape button, so Enter as the box opens, or Escape,
    // removes nothing.
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    // Closing deletes the box, which turns the QPointer confirmation_ null; the next press can
    // then build a new one with fresh names.
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this,
            [this, yes, keepKept](QAbstractButton* clicked) {
                if (clicked != yes) return;
                // Set before refresh, which then shows the progress text, and before the request,
                // so that the forgotten signal finds the flag to clear.
                forgetting_ = true;
                refresh();
                store_.forgetEverything(keepKept->isChecked() ? store::ForgetKeeps::KeptStories
                                                              : store::ForgetKeeps::Nothing);
            });
    confirmation_ = box;
    // Returns at once and blocks only the parent window; the answer comes through buttonClicked
    // above.
    box->open();
}

} // namespace vellmore::app
