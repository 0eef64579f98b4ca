/*
 * Turns the reader's choice and the desktop's preference into an installed theme. A change of
 * either ends in follow(), which works out the wanted look afresh and installs a theme only if it
 * differs from the one in force.
 */
#include "window/night_theme.h"

#include "widgets/heading.h"
#include "window/desktop_color_scheme.h"

#include <QApplication>

namespace vellmore::app {

bool nightWanted(NightTheme choice, std::optional<bool> desktopDark) {
    switch (choice) {
    case NightTheme::Off:
        return false;
    case NightTheme::On:
        return true;
    case NightTheme::FollowSystem:
        return desktopDark.value_or(systemVariant() == ThemeVariant::Dark);
    }
    return false;
}

std::shared_ptr<const Theme> startTheme(const Preferences& preferences) {
    return nightWanted(storedNightTheme(preferences), std::nullopt) ? nightTheme() : inkTheme();
}

NightThemeFollower::NightThemeFollower(ReadingOptions& options, QObject* parent)
    : QObject(parent), options_(options) {
    connect(&options_, &ReadingOptions::nightThemeChanged, this, &NightThemeFollower::follow);
    follow();
}

NightThemeFollower::~NightThemeFollower() = default;

void NightThemeFollower::setDesktopDark(std::optional<bool> dark) {
    if (dark == desktopDark_) return;
    desktopDark_ = dark;
    follow();
}

void NightThemeFollower::follow() {
    // The desktop is asked only once the choice needs it, and the object is then kept. Connecting
    // comes before start(), which may emit changed() at once; that re-enters follow(), where the
    // pointer already set prevents a second object.
    if (options_.nightTheme() == NightTheme::FollowSystem && desktop_ == nullptr) {
        desktop_ = new DesktopColorScheme(this);
        connect(desktop_, &DesktopColorScheme::changed, this, &NightThemeFollower::setDesktopDark);
        desktop_->start();
    }
    const bool night = nightWanted(options_.nightTheme(), desktopDark_);
    if (night == nightThemeInForce()) return;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) return;
    installTheme(*app, night ? nightTheme() : inkTheme());
    // Titles are refitted before themeChanged, so listeners find them already adjusted.
    fitTitlesToTheme();
    emit themeChanged(night);
}

} // namespace vellmore::app
