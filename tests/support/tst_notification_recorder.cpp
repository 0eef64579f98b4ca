// The notification recorder on a private session bus (this test runs under dbus-run-session):
// what a notifying client sees of it, what it records, and the actions a test can trigger.
#include "support/notification_recorder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonArray>
#include <QtTest>

namespace {

// This one string is both the bus name and the interface name, which is why it is passed twice
// whenever an interface object is made.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

// Collects the notification signals that reach this process.
class SignalLog : public QObject {
    Q_OBJECT

  public:
    // One entry per signal, in the order of arrival. The cases compare the whole list, so a
    // surplus, lost or misordered signal fails them as surely as a wrong one.
    QStringList seen;

  public slots:
    // The parameter types have to agree with the SLOT() text given to bus.connect(), since the bus
    // signal is matched to the slot by its argument types.
    void actionInvoked(uint id, const QString& action) {
        seen.append(QStringLiteral("action %1 %2").arg(id).arg(action));
    }
    void closed(uint id, uint reason) {
        seen.append(QStringLiteral("closed %1 %2").arg(id).arg(reason));
    }
};

// Each case that needs a recorder starts its own as a local variable, so ids begin at 1 again and
// no case depends on notifications left by another.
class NotificationRecorderTest : public QObject {
    Q_OBJECT

  private:
    // QDBusInterface cannot be copied; returning the temporary directly works because C++17 builds
    // it in place at the caller.
    static QDBusInterface notifications() {
        return QDBusInterface(kService, kPath, kService, QDBusConnection::sessionBus());
    }

    // Returns the id given by the recorder, or 0 when the call failed. The ids expected below
    // start at 1, so a failed call shows up as a mismatch in the QCOMPARE around it.
    static uint notify(uint replaces, const QString& summary, const QString& body,
                       const QStringList& actions, const QVariantMap& hints) {
        QDBusInterface iface(kService, kPath, kService, QDBusConnection::sessionBus());
        // The C++ argument types decide the D-Bus signature: replaces must stay a uint and the
        // closing -1, the expiry time, an int, or the call would no longer match Notify.
        const QDBusReply<uint> reply =
            iface.call(QStringLiteral("Notify"), QStringLiteral("Vellmore"), replaces,
                       QStringLiteral("app.vellmore.desktop"), summary, body, actions, hints, -1);
        return reply.isValid() ? reply.value() : 0;
    }

  private slots:
    // A failure here makes Qt Test skip the remaining cases, so a missing bus gives one clear
    // message instead of a row of failed calls.
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "run this test under dbus-run-session");
    }

    void answersAndRecordsNotify() {
        vellmore::test::NotificationRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.error()));
        QDBusInterface iface(kService, kPath, kService, QDBusConnection::sessionBus());
        QVERIFY(iface.isValid());

        const QDBusReply<QStringList> caps = iface.call(QStringLiteral("GetCapabilities"));
        QVERIFY(caps.isValid());
        QCOMPARE(caps.value(), (QStringList{QStringLiteral("body"), QStringLiteral("actions")}));
        // The reply carries four values, so the raw message is kept; a QDBusReply would give only
        // the first.
        const QDBusMessage info = iface.call(QStringLiteral("GetServerInformation"));
        QCOMPARE(info.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(info.arguments().size(), 4);
        QCOMPARE(info.arguments()[0].toString(), QStringLiteral("vellmore-notification-recorder"));

        // Text that looks like markup is recorded exactly as sent.
        const QString summary = QStringLiteral("Vellmore: 3 new releases");
        const QString body = QStringLiteral("<b>Nokia</b> & co\nSecond headline\nÖresund");
        // The urgency goes out as a single D-Bus byte, hence the uchar, and is expected back as
        // the plain JSON number 1.
        const QVariantMap hints = {
            {QStringLiteral("desktop-entry"), QStringLiteral("app.vellmore.desktop")},
            {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))},
            {QStringLiteral("resident"), false},
        };
        const QStringList actions = {QStringLiteral("default"), QStringLiteral("Open")};
        // Replacing 0 asks for a new id and yields 1; replacing the open 1 keeps 1; the next new
        // one is 2.
        QCOMPARE(notify(0, summary, body, actions, hints), 1u);
        QCOMPARE(notify(1, QStringLiteral("replaced"), QString(), {}, {}), 1u);
        QCOMPARE(notify(0, QStringLiteral("second"), QString(), {}, {}), 2u);
        // An id that is not open is not reused.
        QCOMPARE(notify(7, QStringLiteral("third"), QString(), {}, {}), 3u);

        // A replacement is recorded as an entry of its own, so four calls give four records
        // although only three ids were issued.
        QVERIFY(recorder.waitForRecords(4, 5000));
        const QList<QJsonObject> records = recorder.records();
        QCOMPARE(records.size(), 4);
        const QJsonObject& first = records[0];
        // The nine members are the issued id and the eight arguments of Notify, so a member added
        // to or dropped from the record fails here.
        QCOMPARE(first.size(), 9);
        QCOMPARE(first[QStringLiteral("id")].toInt(), 1);
        QCOMPARE(first[QStringLiteral("app_name")].toString(), QStringLiteral("Vellmore"));
        QCOMPARE(first[QStringLiteral("replaces_id")].toInt(), 0);
        QCOMPARE(first[QStringLiteral("app_icon")].toString(),
                 QStringLiteral("app.vellmore.desktop"));
        QCOMPARE(first[QStringLiteral("summary")].toString(), summary);
        QCOMPARE(first[QStringLiteral("body")].toString(), body);
        QCOMPARE(first[QStringLiteral("actions")].toArray(), QJsonArray::fromStringList(actions));
        QCOMPARE(
            first[QStringLiteral("hints")].toObject(),
            (QJsonObject{{QStringLiteral("desktop-entry"), QStringLiteral("app.vellmore.desktop")},
                         {QStringLiteral("urgency"), 1},
                         {QStringLiteral("resident"), false}}));
        QCOMPARE(first[QStringLiteral("expire_timeout")].toInt(), -1);
        QCOMPARE(records[1][QStringLiteral("replaces_id")].toInt(), 1);
        QCOMPARE(records[1][QStringLiteral("summary")].toString(), QStringLiteral("replaced"));
        QCOMPARE(records[3][QStringLiteral("id")].toInt(), 3);

        // The control object sits under the same bus name but has its own path and interface. Its
        // Count gives 4, the number of records, not the 3 notifications still open.
        QDBusInterface control(kService, QStringLiteral("/app/vellmore/NotificationRecorder"),
                               QStringLiteral("app.vellmore.NotificationRecorder"),
                               QDBusConnection::sessionBus());
        const QDBusReply<uint> count = control.call(QStringLiteral("Count"));
        QCOMPARE(count.value(), 4u);
    }

    void actionsAndClosingEmitTheSignals() {
        vellmore::test::NotificationRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.error()));
        SignalLog log;
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Any sender, as the program itself listens: the recorder of the case before owned the
        // name a moment ago, and the bus library may still take its old owner for the sender.
        QVERIFY(bus.connect(QString(), kPath, kService, QStringLiteral("ActionInvoked"), &log,
                            SLOT(actionInvoked(uint, QString))));
        QVERIFY(bus.connect(QString(), kPath, kService, QStringLiteral("NotificationClosed"), &log,
                            SLOT(closed(uint, uint))));

        const QVariantMap resident = {{QStringLiteral("resident"), true}};
        QCOMPARE(notify(0, QStringLiteral("one"), QString(), {}, {}), 1u);
        QCOMPARE(notify(0, QStringLiteral("two"), QString(), {}, {}), 2u);
        QCOMPARE(notify(0, QStringLiteral("three"), QString(), {}, resident), 3u);
        QCOMPARE(notify(0, QStringLiteral("four"), QString(), {}, {}), 4u);

        // A click on the last one: its default action, then it goes away.
        recorder.invoke();
        // Signals are delivered by the event loop, so the list is polled until it matches. In the
        // desktop notification specification reason 2 means dismissed by the user.
        QTRY_COMPARE(log.seen, (QStringList{QStringLiteral("action 4 default"),
                                            QStringLiteral("closed 4 2")}));
        // Cleared so that the next comparison sees only the signals of its own step.
        log.seen.clear();

        QDBusInterface control(kService, QStringLiteral("/app/vellmore/NotificationRecorder"),
                               QStringLiteral("app.vellmore.NotificationRecorder"), bus);
        // Invoke answers with the id it acted on, or 0 when there was nothing to act on.
        QCOMPARE(
            QDBusReply<uint>(control.call(QStringLiteral("Invoke"), 1u, QStringLiteral("open")))
                .value(),
            1u);
        // A resident notification stays after its action.
        QCOMPARE(QDBusReply<uint>(control.call(QStringLiteral("Invoke"), 3u, QString())).value(),
                 3u);
        // Closed or never issued: nothing to invoke.
        QCOMPARE(QDBusReply<uint>(control.call(QStringLiteral("Invoke"), 1u, QString())).value(),
                 0u);
        QCOMPARE(QDBusReply<uint>(control.call(QStringLiteral("Invoke"), 9u, QString())).value(),
                 0u);
        // Four calls leave three entries: notification 1 gives an action and a closing, the
        // resident 3 only an action, and the two calls answered with 0 give no signal.
        QTRY_COMPARE(log.seen,
                     (QStringList{QStringLiteral("action 1 open"), QStringLiteral("closed 1 2"),
                                  QStringLiteral("action 3 default")}));
        log.seen.clear();

        // The two ways of closing differ in the reason they report: a client's CloseNotification
        // gives 3, the recorder's own close() gives 1.
        notifications().call(QStringLiteral("CloseNotification"), 2u);
        recorder.close(3);
        QTRY_COMPARE(log.seen,
                     (QStringList{QStringLiteral("closed 2 3"), QStringLiteral("closed 3 1")}));
    }

    void ownsTheNameOnlyWhileItRuns() {
        QDBusConnectionInterface* busInterface = QDBusConnection::sessionBus().interface();
        QVERIFY(!busInterface->isServiceRegistered(kService).value());
        vellmore::test::NotificationRecorder first;
        QVERIFY2(first.start(), qPrintable(first.error()));
        QVERIFY(busInterface->isServiceRegistered(kService).value());

        // The name already has an owner, so start() has to fail with a message, and stop() then
        // reports 1 where a recorder that ran normally reports 0.
        vellmore::test::NotificationRecorder second;
        QVERIFY(!second.start());
        QVERIFY2(second.error().contains(QStringLiteral("cannot own")), qPrintable(second.error()));
        QCOMPARE(second.stop(), 1);

        // Closing its standard input ends it, and the name is free again.
        QCOMPARE(first.stop(), 0);
        // The bus may notice the lost owner slightly after stop() returns, so this check is
        // retried rather than made once.
        QTRY_VERIFY(!busInterface->isServiceRegistered(kService).value());
    }
};

// Runs on a QCoreApplication: the cases need an event loop for signals but no display.
QTEST_GUILESS_MAIN(NotificationRecorderTest)
#include "tst_notification_recorder.moc"
