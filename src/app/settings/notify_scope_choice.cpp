#include "settings/notify_scope_choice.h"

#include "reading/reading_options.h"
#include "theme/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vellmore::app {

NotifyScopeChoice::NotifyScopeChoice(ReadingOptions& options, QWidget* parent)
    : QWidget(parent), options_(options) {
    // Indented under the check box it belongs to, as "Start hidden in the tray" is.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                   style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing),
                               0, 0, 0);
    column->setSpacing(themePadding());

    all_ = new QRadioButton(QStringLiteral("All new releases"));
    watched_ = new QRadioButton(QStringLiteral("Only those naming my watched companies"));
    words_ = new QRadioButton(QStringLiteral("Only those with any of these words:"));
    entry_ = new QLineEdit(options_.notifyWords());
    entry_->setPlaceholderText(QStringLiteral("rates, Nokia, dividend"));
    entry_->setAccessibleName(QStringLiteral("Words to be told of"));
    entry_->setAccessibleDescription(
        QStringLiteral("Separated by commas; whole words, letter case ignored"));
    entry_->setClearButtonEnabled(true);

    auto* group = new QButtonGroup(this);
    group->addButton(all_, int(NotifyScope::All));
    group->addButton(watched_, int(NotifyScope::Watched));
    group->addButton(words_, int(NotifyScope::Words));
    group->button(int(options_.notifyScope()))->setChecked(true);

    column->addWidget(all_);
    column->addWidget(watched_);
    column->addWidget(words_);
    // The words under their choice, indented once more, so the group fits a narrow window.
    auto* wordsRow = new QHBoxLayout;
    wordsRow->setContentsMargins(style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                                     style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing),
                                 0, 0, 0);
    wordsRow->addWidget(entry_, 1);
    column->addLayout(wordsRow);

    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked) return;
        options_.setNotifyScope(NotifyScope(id));
        entry_->setEnabled(id == int(NotifyScope::Words));
    });
    connect(entry_, &QLineEdit::textChanged, &options_, &ReadingOptions::setNotifyWords);
    connect(&options_, &ReadingOptions::notifyChanged, this, &NotifyScopeChoice::followNotify);
    followNotify(options_.notify());
}

void NotifyScopeChoice::followNotify(bool on) {
    // Shown only while notices are on: the group reads as it did before for those who never
    // turn them on.
    setVisible(on);
    entry_->setEnabled(words_->isChecked());
}

} // namespace vellmore::app
