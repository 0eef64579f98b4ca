/*
 * Builds the "Reading" group from the current options and writes each change straight back to
 * them, with no separate step to apply. Widgets get their starting values before any signal is
 * connected, so building the page stores nothing. The night theme and the scope of notices have
 * widgets of their own, which work on the same options object.
 */
#include "settings/reading_settings.h"

#include "reading/reading_options.h"
#include "settings/night_theme_choice.h"
#include "settings/notify_scope_choice.h"
#include "theme/theme.h"
#include "widgets/heading.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vellmore::app {

namespace {

// Zero stands for no refreshing, so it gets a word instead of a number: 0 gives "Off", 5 gives "5
// minutes".
QString refreshText(int minutes) {
    return minutes == 0 ? QStringLiteral("Off") : QStringLiteral("%1 minutes").arg(minutes);
}

// The tick is set before the caller connects anything, so it does not count as a change by the
// person.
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

    // The intervals: two rows of three under their caption.
    auto* refreshLabel = new QLabel(QStringLiteral("Refresh the wire every"));
    refreshLabel->setTextFormat(Qt::PlainText);
    // The choices' own container, named by their caption: a reader names a group of choices
    // after the nearest named container, which would otherwise be this group ("Reading"),
    // heard just before as the group entered.
    auto* choices = new QWidget;
    choices->setAccessibleName(refreshLabel->text());
    auto* intervals = new QGridLayout(choices);
    intervals->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(this);
    for (std::size_t i = 0; i < refreshChoices.size(); ++i) {
        const int minutes = refreshChoices[i];
        auto* button = new QRadioButton(refreshText(minutes));
        // If the stored interval is not among the choices, no button starts out checked, and the
        // stored value stays until one is picked.
        button->setChecked(minutes == options_.refreshMinutes());
        // Heard with the caption it answers: "Refresh the wire every 5 minutes".
        button->setAccessibleName(minutes == 0
                                      ? QStringLiteral("Do not refresh the wire")
                                      : refreshLabel->text() + QLatin1Char(' ') + button->text());
        // The id is the interval itself, not its position, so the handler below can store it
        // without a lookup.
        group->addButton(button, minutes);
        // Fills the grid row by row: i = 4 lands in row 1, column 1.
        intervals->addWidget(button, int(i / 3), int(i % 3));
        refresh_.push_back(button);
    }
    // Column 3 lies past the three used ones and stays empty. It takes the spare width, which
    // keeps the buttons together at the left.
    intervals->setColumnStretch(3, 1);

    notify_ = choice(QStringLiteral("Notify me of new releases"), options_.notify());
    tray_ = choice(QStringLiteral("Show in the system tray"), options_.tray());
    startHidden_ = choice(QStringLiteral("Start hidden in the tray"), options_.startHidden());
    // The same rule is applied again whenever the tray choice changes; this line covers the state
    // at the start.
    startHidden_->setEnabled(options_.tray());
    restore_ = choice(QStringLiteral("Start where I left off"), options_.restoreView());
    // Short enough for a narrow window; the description says it whole.
    singleWindow_ =
        choice(QStringLiteral("Reuse the open window on a new start"), options_.singleWindow());
    singleWindow_->setAccessibleDescription(
        QStringLiteral("Starting the program again brings the open window forward"));

    // "Start hidden" belongs to the tray choice: indented under it.
    auto* hiddenRow = new QHBoxLayout;
    hiddenRow->addSpacing(style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing));
    hiddenRow->addWidget(startHidden_);
    hiddenRow->addStretch(1);

    column->addWidget(refreshLabel);
    column->addWidget(choices);
    column->addWidget(notify_);
    // Needs no connection here, since it follows the notify setting through the options and shows
    // or hides itself.
    notifyScope_ = new NotifyScopeChoice(options_);
    column->addWidget(notifyScope_);
    column->addWidget(tray_);
    column->addLayout(hiddenRow);
    column->addWidget(restore_);
    column->addWidget(singleWindow_);
    night_ = new NightThemeChoice(options_);
    column->addWidget(night_);
    boldGroupTitle(this);

    // The button that loses its check reports too, and is ignored.
    connect(group, &QButtonGroup::idToggled, this, [this](int minutes, bool checked) {
        if (checked) options_.setRefreshMinutes(minutes);
    });
    connect(notify_, &QCheckBox::toggled, &options_, &ReadingOptions::setNotify);
    connect(tray_, &QCheckBox::toggled, this, [this](bool on) {
        options_.setTray(on);
        // Only enables or disables the box. Its tick and the stored setting stay as they are, so
        // turning the tray on again brings back the earlier choice.
        startHidden_->setEnabled(on);
    });
    connect(startHidden_, &QCheckBox::toggled, &options_, &ReadingOptions::setStartHidden);
    connect(restore_, &QCheckBox::toggled, &options_, &ReadingOptions::setRestoreView);
    connect(singleWindow_, &QCheckBox::toggled, &options_, &ReadingOptions::setSingleWindow);
}

} // namespace vellmore::app
