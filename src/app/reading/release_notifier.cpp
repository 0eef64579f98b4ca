/*
 * Turns new releases and plain texts into desktop notices and reports clicks on them. Outside
 * Windows they go over the D-Bus session bus: post() holds notices back until a task has found out
 * whether the bus is there, then send() asks the service for its capabilities and calls Notify
 * from the reply. The returned id is kept in shown_ with the first release, so that actionInvoked
 * can emit activated for it. The bus replies are handled by callbacks, so sending does not block
 * the UI thread.
 */
#include "reading/release_notifier.h"

#include "app_info.h"
#include "base/tasks.h"
#include "base/ui_do.h"

#include <QStringList>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#endif

#include <utility>

namespace vellmore::app {

namespace {

constexpr std::size_t headlinesShown = 3;
// Notices whose click is still remembered; older ones are forgotten first.
constexpr std::size_t noticesRemembered = 32;

#ifndef Q_OS_WIN
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(service, path, interface, method);
}
#endif

// Copies character by character into a new text, so the ampersand of an inserted entity is not
// escaped again.
QString escapeMarkup(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

} // namespace

QString noticeTitle(std::size_t count) {
    return count == 1 ? QStringLiteral("Vellmore: 1 new release")
                      : QStringLiteral("Vellmore: %1 new releases").arg(count);
}

// Five releases give three lines, while noticeTitle still counts five. simplified() also folds
// line breaks inside a headline, so each release takes one line.
QString noticeBody(const std::vector<NewRelease>& releases, bool markup) {
    QStringList lines;
    for (std::size_t i = 0; i < releases.size() && i < headlinesShown; ++i) {
        const QString line = releases[i].headline.simplified();
        lines << (markup ? escapeMarkup(line) : line);
    }
    return lines.join(QLatin1Char('\n'));
}

ReleaseNotifier::ReleaseNotifier(QObject* parent) : QObject(parent) {}

ReleaseNotifier::~ReleaseNotifier() = default;

void ReleaseNotifier::notify(std::vector<NewRelease> releases) {
    if (releases.empty()) return;
    // The body is built without markup because the service's abilities are not known yet. send()
    // escapes it when needed; escaping here too would show the entities as text. The first release
    // is the one a click opens.
    post({noticeTitle(releases.size()), noticeBody(releases, false), releases.front().id});
}

void ReleaseNotifier::notifyText(const QString& summary, const QString& body) {
    // The 0 stands for no release: send() then offers no Show action and does not remember the
    // notice id.
    post({summary.simplified(), body, 0});
}

#ifndef Q_OS_WIN
void ReleaseNotifier::post(Notice notice) {
    switch (bus_) {
    case Bus::Absent:
        return;
    case Bus::Connected:
        send(std::move(notice));
        return;
    case Bus::Connecting:
        waiting_.push_back(std::move(notice));
        return;
    case Bus::Unknown:
        break;
    }
    // Set before the task starts, so a second notice joins waiting_ instead of starting another
    // connection check.
    bus_ = Bus::Connecting;
    waiting_.push_back(std::move(notice));
    // Connecting waits for the bus daemon's answer: not on the UI thread.
    QObject* self = this;
    startTask([self](std::stop_token) {
        const bool ok = QDBusConnection::sessionBus().isConnected();
        uiDoFor(self, [self, ok] { static_cast<ReleaseNotifier*>(self)->connected(ok); });
    });
}

void ReleaseNotifier::connected(bool ok) {
    bus_ = ok ? Bus::Connected : Bus::Absent;
    // Emptied before anything is emitted or sent, so a slot that posts again cannot change the
    // list being walked.
    auto waiting = std::exchange(waiting_, {});
    if (!ok) {
        for (std::size_t i = 0; i < waiting.size(); ++i)
            emit noticeSettled(false);
        return;
    }
    // Clicks come from whichever process owns the service name now, so the signals are heard
    // from any sender (no name to look up, nothing to wait for) and matched by notice id.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Subscribed before the waiting notices go out, so a click on the first of them is heard.
    bus.connect(QString(), path, interface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(QString(), path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
    for (auto& notice : waiting)
        send(std::move(notice));
}

void ReleaseNotifier::send(Notice notice) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The service says whether it reads the body as markup; ask each time, since the service
    // may have been replaced since the last notice.
    auto* capabilities =
        new QDBusPendingCallWatcher(bus.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    connect(capabilities, &QDBusPendingCallWatcher::finished, this,
            [this, notice = std::move(notice)](QDBusPendingCallWatcher* watcher) {
                watcher->deleteLater();
                const QDBusPendingReply<QStringList> caps = *watcher;
                // A failed capabilities request counts as no markup: the notice is still sent,
                // with its body unescaped.
                const bool markup =
                    !caps.isError() && caps.value().contains(QStringLiteral("body-markup"));
                QDBusMessage notify = call(QStringLiteral("Notify"));
                QVariantMap hints;
                hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(appId));
                const QStringList actions =
                    notice.release != 0
                        ? QStringList{QStringLiteral("default"), QStringLiteral("Show")}
                        : QStringList{};
                // The uint(0) asks for a new notice instead of replacing an earlier one, and the
                // -1 leaves the display time to the service.
                notify << QString::fromLatin1(windowTitle) << uint(0) << QString::fromLatin1(appId)
                       << notice.summary << (markup ? escapeMarkup(notice.body) : notice.body)
                       << actions << hints << int(-1);
                const std::int64_t first = notice.release;
                auto* sent = new QDBusPendingCallWatcher(
                    QDBusConnection::sessionBus().asyncCall(notify), this);
                connect(sent, &QDBusPendingCallWatcher::finished, this,
                        [this, first](QDBusPendingCallWatcher* w) {
                            w->deleteLater();
                            const QDBusPendingReply<uint> id = *w;
                            if (id.isError()) {
                                emit noticeSettled(false);
                                return;
                            }
                            // Only a notice with a release can be clicked through, so only that
                            // kind takes up an entry.
                            if (first != 0) {
                                // With 32 entries stored, one is removed before the next goes in,
                                // so the map stays bounded even if closing signals never arrive.
                                if (shown_.size() >= noticesRemembered)
                                    shown_.erase(shown_.begin());
                                shown_[id.value()] = first;
                            }
                            emit noticeSettled(true);
                        });
            });
}

void ReleaseNotifier::actionInvoked(uint id, const QString& action) {
    const auto it = shown_.find(id);
    // Signals for other programs' notices arrive here too; their ids are normally not in shown_
    // and are ignored, as is an action other than the default one.
    if (it == shown_.end() || action != QLatin1String("default")) return;
    emit activated(it->second);
}

void ReleaseNotifier::notificationClosed(uint id, uint) {
    // A closed notice can no longer be clicked. Dropping its id also keeps a later notice with the
    // same number from opening the old release; for an unknown id nothing happens.
    shown_.erase(id);
}
#endif

} // namespace vellmore::app
