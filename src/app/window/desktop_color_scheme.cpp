/*
 * Reads the desktop's colour preference over the session bus and announces it through changed().
 * start() has a background task make the bus connection and hands the outcome to connected(),
 * which subscribes to changes and sends one asynchronous read. The read's reply and later signals
 * both pass through darkFromValue(), so they are interpreted alike.
 */
#include "window/desktop_color_scheme.h"

#include "base/tasks.h"
#include "base/ui_do.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace vellmore::app {

namespace {

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

} // namespace

DesktopColorScheme::DesktopColorScheme(QObject* parent) : QObject(parent) {}

std::optional<bool> DesktopColorScheme::darkFromValue(const QVariant& value) {
    // Works on a copy, unwrapping at most three layers. A Read answer holding 1 takes two passes
    // and gives true; the signal's value arrives already unwrapped and takes none.
    QVariant v = value;
    // Read answers a variant inside a variant; the signal carries one.
    for (int depth = 0; depth < 3 && v.canConvert<QDBusVariant>(); ++depth)
        v = qvariant_cast<QDBusVariant>(v).variant();
    // A value still in D-Bus's marshalled form is a compound type, not a plain number, so it
    // states no preference.
    if (v.userType() == qMetaTypeId<QDBusArgument>()) return std::nullopt;
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok) return std::nullopt;
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

void DesktopColorScheme::start() {
    if (started_) return;
    started_ = true;
    // Connecting waits for the bus daemon's answer: not on the UI thread.
    QObject* self = this;
    // The task captures a plain QObject pointer; the cast back to this class happens only inside
    // the callback given to uiDoFor.
    startTask([self](std::stop_token) {
        const bool ok = QDBusConnection::sessionBus().isConnected();
        uiDoFor(self, [self, ok] { static_cast<DesktopColorScheme*>(self)->connected(ok); });
    });
}

void DesktopColorScheme::connected(bool ok) {
    if (!ok) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Subscribing comes before reading, so a change made while the read is under way is still
    // heard.
    bus.connect(portal, path, settings, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(portal, path, settings, QStringLiteral("Read"));
    read << appearance << colorScheme;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // The watcher has this object as parent, but is released as soon as its one reply is in.
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) return; // no portal, or it knows no such setting
        emit changed(darkFromValue(QVariant::fromValue(reply.value())));
    });
}

void DesktopColorScheme::settingChanged(const QString& group, const QString& key,
                                        const QDBusVariant& value) {
    // The portal sends this signal for its other settings too, so both group and key must match.
    if (group != appearance || key != colorScheme) return;
    emit changed(darkFromValue(value.variant()));
}

} // namespace vellmore::app
