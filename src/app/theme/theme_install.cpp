// The installed theme: the application's palette and style, and what screens read from it.
#include "theme/ink_style.h"
#include "theme/palette.h"
#include "theme/theme.h"

#include <QApplication>
#include <QGuiApplication>

#include <optional>

namespace vellmore::app {

namespace {

struct Installed {
    std::shared_ptr<const Theme> theme = defaultTheme();
    ThemeVariant variant = ThemeVariant::Light;
};

Installed& installed() {
    static Installed state;
    return state;
}

// The platform's variant, judged once: before the first theme replaces its palette.
std::optional<ThemeVariant>& platformVariant() {
    static std::optional<ThemeVariant> variant;
    return variant;
}

} // namespace

ThemeVariant systemVariant() {
    if (platformVariant()) return *platformVariant();
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? ThemeVariant::Dark : ThemeVariant::Light;
}

void installTheme(QApplication& app, std::shared_ptr<const Theme> theme) {
    auto& state = installed();
    if (!platformVariant()) platformVariant() = systemVariant();
    state.variant = *platformVariant();
    state.theme = std::move(theme);
    app.setStyle(newInkStyle(*state.theme, state.variant));
    app.setPalette(paletteFor(*state.theme, state.variant));
}

const Theme& currentTheme() {
    return *installed().theme;
}

ThemeVariant currentVariant() {
    return installed().variant;
}

int themePadding() {
    return int(currentTheme().Size(size::padding));
}

} // namespace vellmore::app
