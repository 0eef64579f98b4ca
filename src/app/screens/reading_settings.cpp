/*
 * Lays out the reading choices as a group of controls, each filled from the options and then
 * connected to write its changes straight back. There is no apply step. The refresh interval is
 * held as a position in refreshChoices, and the spin box translates between position, minutes and
 * text. The start-hidden box follows the tray box, being enabled only while that one is checked.
 */
#include "screens/reading_settings.h"

#include "shell/reading_options.h"
#include "shell/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace vellmore::app {

namespace {

QString refreshText(int minutes) {
    return minutes == 0 ? QStringLiteral("Off") : QStringLiteral("%1 minutes").arg(minutes);
}

// The refresh intervals as a spin box over their positions in refreshChoices, showing "Off" or
// "N minutes"; the text cannot be typed over, only stepped.
class IntervalBox final : public QSpinBox {
  public:
    IntervalBox() {
        // The box's value is an index, so the range ends at the last position, not at the largest
        // number of minutes.
        setRange(0, int(refreshChoices.size()) - 1);
        lineEdit()->setReadOnly(true);
    }

    int minutes() const { return refreshChoices[std::size_t(value())]; }
    // Finds the position holding these minutes; a number that is not among the choices leaves the
    // box where it was.
    void setMinutes(int minutes) {
        for (std::size_t i = 0; i < refreshChoices.size(); ++i)
            if (refreshChoices[i] == minutes) setValue(int(i));
    }

  protected:
    QString textFromValue(int value) const override {
        // Clamped so that a value outside the range cannot index past the choices.
        return refreshText(refreshChoices[std::size_t(std::clamp(value, 0, maximum()))]);
    }
    // The reverse of textFromValue, by comparing texts: were the choices 0, 15 and 30, "30
    // minutes" would give 2. Text that matches none keeps the present value.
    int valueFromText(const QString& text) const override {
        for (int i = 0; i <= maximum(); ++i)
            if (textFromValue(i) == text) return i;
        return value();
    }
    // Only the exact text of a choice is accepted; the default check expects a number and would
    // refuse "Off".
    QValidator::State validate(QString& text, int&) const override {
        for (int i = 0; i <= maximum(); ++i)
            if (textFromValue(i) == text) return QValidator::Acceptable;
        return QValidator::Invalid;
    }
};

QCheckBox* choice(const QString& text, bool checked) {
    auto* box = new QCheckBox(text);
    box->setChecked(checked);
    return box;
}

} // namespace

ReadingSettings::ReadingSettings(ReadingOptions& options, QWidget* parent)
    : QGroupBox(QStringLiteral("Reading"), parent), options_(options) {
    setFlat(true);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(themePadding());

    auto* refreshRow = new QHBoxLayout;
    auto* refreshLabel = new QLabel(QStringLiteral("Refresh the wire every"));
    refreshLabel->setTextFormat(Qt::PlainText);
    auto* interval = new IntervalBox;
    // Set before the signal is connected below, so filling the box does not write to the options.
    interval->setMinutes(options_.refreshMinutes());
    refresh_ = interval;
    refresh_->setAccessibleName(refreshLabel->text());
    refreshLabel->setBuddy(refresh_);
    refreshRow->addWidget(refreshLabel);
    refreshRow->addWidget(refresh_);
    refreshRow->addStretch(1);

    notify_ = choice(QStringLiteral("Notify me of new releases"), options_.notify());
    tray_ = choice(QStringLiteral("Show in the system tray"), options_.tray());
    startHidden_ = choice(QStringLiteral("Start hidden in the tray"), options_.startHidden());
    startHidden_->setEnabled(options_.tray());
    restore_ = choice(QStringLiteral("Start where I left off"), options_.restoreView());

    // "Start hidden" belongs to the tray choice: indented under it.
    auto* hiddenRow = new QHBoxLayout;
    // The indent is the width of a check box's indicator plus the gap to its label, which puts
    // this box under the text of the one above.
    hiddenRow->addSpacing(style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing));
    hiddenRow->addWidget(startHidden_);
    hiddenRow->addStretch(1);

    column->addLayout(refreshRow);
    column->addWidget(notify_);
    column->addWidget(tray_);
    column->addLayout(hiddenRow);
    column->addWidget(restore_);

    // The signal carries a position, so the handler ignores it and asks the box for the minutes.
    connect(interval, &QSpinBox::valueChanged, this,
            [this, interval] { options_.setRefreshMinutes(interval->minutes()); });
    connect(notify_, &QCheckBox::toggled, &options_, &ReadingOptions::setNotify);
    connect(tray_, &QCheckBox::toggled, this, [this](bool on) {
        options_.setTray(on);
        // Disabling the box leaves its check mark and the stored choice as they are, so both are
        // back when the tray is turned on again.
        startHidden_->setEnabled(on);
    });
    connect(startHidden_, &QCheckBox::toggled, &options_, &ReadingOptions::setStartHidden);
    connect(restore_, &QCheckBox::toggled, &options_, &ReadingOptions::setRestoreView);
}

} // namespace vellmore::app
