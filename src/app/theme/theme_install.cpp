// The installed theme: the application's palette and style, and what screens read from it.
#include "theme/ink_style.h"
#include "theme/palette.h"
#include "theme/theme.h"

#include <QApplication>
#include <QGuiApplication>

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

} // namespace

ThemeVariant systemVariant() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? ThemeVariant::Dark : ThemeVariant::Light;
}

void installTheme(QApplication& app, std::shared_ptr<const Theme> theme) {
    auto& state = installed();
    state.variant = systemVariant();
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
