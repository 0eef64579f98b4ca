// Windows: the look chosen under Settings → Personalisation → Colours ("app mode"), which Windows
// keeps as AppsUseLightTheme (0 dark, 1 light) in the user's registry. Read at start and every
// few seconds after, since the change reaches a program only as a window message.
#include "window/desktop_color_scheme.h"

#include <QSettings>
#include <QTimer>

#include <memory>

namespace vellmore::app {

namespace {

constexpr int pollMs = 3000;

std::optional<bool> appsUseDark() {
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\"
                       "Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    bool ok = false;
    const uint value = light.toUInt(&ok);
    if (!light.isValid() || !ok) return std::nullopt;
    return value == 0;
}

} // namespace

DesktopColorScheme::DesktopColorScheme(QObject* parent) : QObject(parent) {}

void DesktopColorScheme::start() {
    if (started_) return;
    started_ = true;
    auto last = std::make_shared<std::optional<bool>>(appsUseDark());
    emit changed(*last);
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, last] {
        const std::optional<bool> now = appsUseDark();
        if (now == *last) return;
        *last = now;
        emit changed(now);
    });
    poll->start(pollMs);
}

std::optional<bool> DesktopColorScheme::darkFromValue(const QVariant& value) {
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

// The portal's signal, which Windows has no source of.
void DesktopColorScheme::settingChanged(const QString&, const QString&, const QDBusVariant&) {}

} // namespace vellmore::app
