#include "screens/reading_settings.h"

#include "shell/reading_options.h"
#include "shell/theme.h"
#include "widgets/heading.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace vellmore::app {

namespace {

QString refreshText(int minutes) {
    return minutes == 0 ? QStringLiteral("Off") : QStringLiteral("%1 minutes").arg(minutes);
}

QCheckBox* choice(const QString& text, bool checked) {
    auto* box = new QCheckBox(text);
    box->setChecked(checked);
    return box;
}

} // namespace

ReadingSettings::ReadingSettings(ReadingOptions& options, QWidget* parent)
    : QWidget(parent), options_(options) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(themePadding());

    auto* refreshRow = new QHBoxLayout;
    auto* refreshLabel = new QLabel(QStringLiteral("Refresh the wire every"));
    refreshLabel->setTextFormat(Qt::PlainText);
    refresh_ = new QComboBox;
    for (int minutes : refreshChoices)
        refresh_->addItem(refreshText(minutes), minutes);
    refresh_->setCurrentIndex(refresh_->findData(options_.refreshMinutes()));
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
    hiddenRow->addSpacing(style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing));
    hiddenRow->addWidget(startHidden_);
    hiddenRow->addStretch(1);

    column->addWidget(headingLabel(QStringLiteral("Reading")));
    column->addLayout(refreshRow);
    column->addWidget(notify_);
    column->addWidget(tray_);
    column->addLayout(hiddenRow);
    column->addWidget(restore_);

    connect(refresh_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) options_.setRefreshMinutes(refresh_->itemData(index).toInt());
    });
    connect(notify_, &QCheckBox::toggled, &options_, &ReadingOptions::setNotify);
    connect(tray_, &QCheckBox::toggled, this, [this](bool on) {
        options_.setTray(on);
        startHidden_->setEnabled(on);
    });
    connect(startHidden_, &QCheckBox::toggled, &options_, &ReadingOptions::setStartHidden);
    connect(restore_, &QCheckBox::toggled, &options_, &ReadingOptions::setRestoreView);
}

} // namespace vellmore::app
