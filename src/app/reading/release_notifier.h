// Desktop notices of new releases through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Nothing here blocks the UI thread: the
// bus connection is made on a background task the first time a notice is sent (never at
// start), and every call is asynchronous. Without a session bus or a notification service a
// notice is dropped without a word. Server text goes out as plain text: escaped where the
// service reads the body as markup. UI thread only.
// On Windows, which has no such bus, a notice is the notification area's balloon (a toast on
// Windows 10 and later), from an icon of its own that is there while the notice is shown.
#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;

#include <cstdint>
#include <map>
#include <vector>

namespace vellmore::app {

// A release a notice tells of.
struct NewRelease {
    std::int64_t id = 0;
    QString headline;
};

// "Vellmore: 1 new release", "Vellmore: 3 new releases".
QString noticeTitle(std::size_t count);
// The first three headlines, one a line, each on a single line; escaped for a body that the
// service reads as markup.
QString noticeBody(const std::vector<NewRelease>& releases, bool markup);

class ReleaseNotifier final : public QObject {
    Q_OBJECT

  public:
    explicit ReleaseNotifier(QObject* parent = nullptr);
    ~ReleaseNotifier() override;

    // One notice for these releases, the newest first; nothing when the list is empty. A click
    // on the notice (its default action) announces activated with the first one's id.
    void notify(std::vector<NewRelease> releases);
    // One notice of other news (a price alert): a summary and a body of plain text, with no
    // action of its own.
    void notifyText(const QString& summary, const QString& body);

  signals:
    void activated(std::int64_t releaseId);
    // The service answered a Notify call (or it failed); for tests and diagnostics.
    void noticeSettled(bool shown);

  private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

  private:
    enum class Bus { Unknown, Connecting, Connected, Absent };
    // One notice as plain text; a click opens `release` when it is not 0.
    struct Notice {
        QString summary;
        QString body;
        std::int64_t release = 0;
    };
    void post(Notice notice);
    void connected(bool ok);
    void send(Notice notice);

    Bus bus_ = Bus::Unknown;
    std::vector<Notice> waiting_;        // notices sent while connecting
    std::map<uint, std::int64_t> shown_; // notice id → the release a click opens
#ifdef Q_OS_WIN
    QSystemTrayIcon* balloon_ = nullptr; // while a notice is shown
    std::int64_t balloonRelease_ = 0;
#endif
};

} // namespace vellmore::app
