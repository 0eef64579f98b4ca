// Runs vellmore-notification-recorder for one test: while the object lives, the test's session bus
// has a desktop notification service that records every Notify call. Start the test binary under
// dbus-run-session so that the bus is a private one.
//
//   NotificationRecorder recorder;
//   QVERIFY2(recorder.start(), qPrintable(recorder.error()));
//   ... the code under test notifies ...
//   QVERIFY(recorder.waitForRecords(1, 5000));
//   QCOMPARE(recorder.records()[0]["summary"].toString(), ...);
//   recorder.invoke(); // "clicks" the last notification: ActionInvoked(id, "default")
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace vellmore::test {

class NotificationRecorder {
  public:
    // `program`: the recorder's path; by default the one built with the tests.
    explicit NotificationRecorder(QString program = QString());
    ~NotificationRecorder(); // ends the recorder, which gives up the name
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    // Starts the recorder and waits until it owns org.freedesktop.Notifications. `arguments`
    // are added to its command line (for example {"--capabilities", "body"}). False, with the
    // reason in error(), when it did not get that far within `timeoutMs`.
    bool start(const QStringList& arguments = {}, int timeoutMs = 10000);
    QString error() const { return error_; }

    // Every Notify call so far, oldest first: the members "id", "app_name", "replaces_id",
    // "app_icon", "summary", "body", "actions", "hints" and "expire_timeout".
    QList<QJsonObject> records() const;
    // Processes events until there are at least n records; false after `timeoutMs`.
    bool waitForRecords(int n, int timeoutMs) const;

    // Invokes an action of an open notification (id 0: the last one), as a click on it would:
    // ActionInvoked(id, action) and then NotificationClosed(id, 2).
    void invoke(uint id = 0, const QString& action = QStringLiteral("default"));
    // Closes a notification as if it expired: NotificationClosed(id, 1).
    void close(uint id);

    // Ends the recorder now; the destructor does the same. Returns its exit status, -1 when it
    // had to be killed or did not run.
    int stop(int timeoutMs = 5000);

  private:
    void send(const QByteArray& command);

    QString program_;
    QTemporaryDir dir_;
    QString recordPath_;
    QProcess process_;
    bool started_ = false;
    QString error_;
};

} // namespace vellmore::test
