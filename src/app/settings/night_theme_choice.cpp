/*
 * Builds a row of three radio buttons whose group ids are the numeric values of NightTheme, so one
 * number serves as loop index, button id and stored setting. The current setting is read once
 * during construction, and later choices are written straight to the options.
 */
#include "settings/night_theme_choice.h"

#include "reading/reading_options.h"
#include "theme/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vellmore::app {

NightThemeChoice::NightThemeChoice(ReadingOptions& options, QWidget* parent)
    : QWidget(parent), options_(options) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(themePadding());
    auto* caption = new QLabel(QStringLiteral("Night theme"));
    caption->setTextFormat(Qt::PlainText);
    column->addWidget(caption);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(this);
    const std::array<QString, 3> texts = {
        QStringLiteral("Off"), QStringLiteral("Follow the system"), QStringLiteral("On")};
    // The order of the texts must match the enum's values, because i is compared with the stored
    // setting and cast back to NightTheme on a change.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto* button = new QRadioButton(texts[i]);
        // Heard with the caption it answers: "Night theme: follow the system".
        button->setAccessibleName(caption->text() + QStringLiteral(": ") + texts[i].toLower());
        button->setChecked(int(i) == int(options_.nightTheme()));
        group->addButton(button, int(i));
        row->addWidget(button);
        choices_[i] = button;
    }
    row->addStretch(1);
    column->addLayout(row);

    // A switch fires this twice, for the button left and the one chosen; only the latter is
    // stored.
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) options_.setNightTheme(NightTheme(id));
    });
}

} // namespace vellmore::app
