// Desktop notices of new releases on a private session bus (this test runs under
// dbus-run-session) with the recording notification service: what one notice carries, a body
// that stays plain text whether or not the service reads markup, a click that names the first
// release, and nothing failing where no service or no bus is there.
#include "core/vellmore_ui.h"
#include "notice_window.h"
#include "reading/reading.h"
#include "reading/reading_options.h"
#include "reading/release_notifier.h"
#include "reading_fixture.h"
#include "support/notification_recorder.h"
#include "ui_fixture.h"
#include "wire/seen_releases.h"
#include "wire/story_model.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QListView>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

using namespace vellmore::app;
using vellmore::test::NotificationRecorder;

namespace {

std::vector<NewRelease> releases(int n) {
    std::vector<NewRelease> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({100 + i, QStringLiteral("<b>Headline %1</b> & <i>more</i>").arg(i)});
    return out;
}

} // namespace

class NoticesTest : public QObject, protected vellmore::app::testing::NoticeWindowTest {
    Q_OBJECT

    void startWindow(bool notices) {
        NoticeWindowTest::startWindow(QStringLiteral("test.vellmore.notices"),
                                      [notices](ReadingOptions& o) { o.setNotify(notices); });
    }

  private slots:
    void initTestCase() {
        QVERIFY(settings.isValid());
        if (qEnvironmentVariableIsSet("VELLMORE_NO_BUS_CHILD")) return;
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "run this test under dbus-run-session");
    }

    void oneNoticeWithPlainBody_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        const QString raw = QStringLiteral("<b>Headline 1</b> & <i>more</i>\n"
                                           "<b>Headline 2</b> & <i>more</i>\n"
                                           "<b>Headline 3</b> & <i>more</i>");
        QString escaped = raw;
        escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
            .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
            .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
        QTest::newRow("service shows text as is") << QStringList{"body", "actions"} << raw;
        QTest::newRow("service reads markup")
            << QStringList{"body", "body-markup", "actions"} << escaped;
    }
    void oneNoticeWithPlainBody() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        NotificationRecorder recorder;
        QVERIFY2(recorder.start({QStringLiteral("--capabilities"), capabilities.join(',')}),
                 qPrintable(recorder.error()));

        ReleaseNotifier notifier;
        QSignalSpy settled(&notifier, &ReleaseNotifier::noticeSettled);
        QSignalSpy activated(&notifier, &ReleaseNotifier::activated);
        notifier.notify(releases(5));
        QVERIFY(settled.wait(10000));
        QCOMPARE(settled.first().first().toBool(), true);
        QVERIFY(recorder.waitForRecords(1, 5000));

        const QJsonObject notice = recorder.records().first();
        QCOMPARE(notice["app_name"].toString(), QStringLiteral("Vellmore"));
        QCOMPARE(notice["app_icon"].toString(), QStringLiteral("app.vellmore.desktop"));
        QCOMPARE(notice["summary"].toString(), QStringLiteral("Vellmore: 5 new releases"));
        QCOMPARE(notice["body"].toString(), body);
        QCOMPARE(notice["replaces_id"].toInt(), 0);
        QVERIFY(notice["actions"].toArray().contains(QStringLiteral("default")));
        QCOMPARE(notice["hints"].toObject()["desktop-entry"].toString(),
                 QStringLiteral("app.vellmore.desktop"));

        // A click on it names the first new release.
        recorder.invoke();
        QVERIFY(activated.wait(5000));
        QCOMPARE(activated.first().first().value<std::int64_t>(), std::int64_t(101));

        // Nothing new: no notice.
        notifier.notify({});
        QTest::qWait(300);
        QCOMPARE(recorder.records().size(), 1);
        QCOMPARE(settled.size(), 1);
    }

    void eachCallIsOneNotice() {
        NotificationRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.error()));
        ReleaseNotifier notifier;
        QSignalSpy settled(&notifier, &ReleaseNotifier::noticeSettled);
        QSignalSpy activated(&notifier, &ReleaseNotifier::activated);
        // Sent before the bus is connected and after: each arrives once, in order.
        notifier.notify(releases(1));
        notifier.notify(releases(2));
        QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 2, 10000);
        notifier.notify(releases(3));
        QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 3, 10000);
        QVERIFY(recorder.waitForRecords(3, 5000));
        const auto records = recorder.records();
        QCOMPARE(records[0]["summary"].toString(), QStringLiteral("Vellmore: 1 new release"));
        QCOMPARE(records[1]["summary"].toString(), QStringLiteral("Vellmore: 2 new releases"));
        QCOMPARE(records[2]["summary"].toString(), QStringLiteral("Vellmore: 3 new releases"));
        // A click on a notice of another program (an id not ours) does nothing.
        recorder.invoke(uint(records[2]["id"].toInt()) + 50);
        QTest::qWait(300);
        QCOMPARE(activated.size(), 0);
    }

    // The window: one notice per refresh that brings new releases, none when nothing is new;
    // a click brings the window back on the Wire with the first new release open.
    void refreshNotifies() {
        NotificationRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.error()));
        startWindow(true);
        QCOMPARE(recorder.records().size(), 0); // the first load is no refresh

        refreshWith({9, 8, 1, 2, 7, 6, 3}); // 9, 8, 7 and 6 are new
        QVERIFY(recorder.waitForRecords(1, 10000));
        const QJsonObject notice = recorder.records().first();
        QCOMPARE(notice["summary"].toString(), QStringLiteral("Vellmore: 4 new releases"));
        const QString tail = QStringLiteral(" about the markets of the day, long enough to wrap");
        QCOMPARE(notice["body"].toString(), QStringLiteral("Headline 9") + tail +
                                                QStringLiteral("\nHeadline 8") + tail +
                                                QStringLiteral("\nHeadline 7") + tail);

        refreshWith({9, 8, 1, 2, 7, 6, 3}); // nothing new
        refreshWith({8, 1});                // nothing new
        QTest::qWait(300);
        QCOMPARE(recorder.records().size(), 1);

        // Hidden (as in the tray) and on another tab: the click brings it back.
        ui->tabs->setCurrentIndex(3);
        window->widget.hide();
        refreshWith({10, 8, 1});
        QVERIFY(recorder.waitForRecords(2, 10000));
        QCOMPARE(recorder.records()[1]["summary"].toString(),
                 QStringLiteral("Vellmore: 1 new release"));
        recorder.invoke();
        QTRY_VERIFY(window->widget.isVisible());
        QCOMPARE(ui->tabs->currentIndex(), 0);
        QTRY_COMPARE(ui->currentID, std::int64_t(10));
        const auto selected = ui->wideList->selectionModel()->selectedIndexes();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().data(StoryListModel::IdRole).toLongLong(), qint64(10));
        stopWindow();
    }

    void noticesOffNoNotice() {
        NotificationRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.error()));
        startWindow(false);
        refreshWith({9, 8, 1});
        QVERIFY(!ui->state->newIds().empty()); // marked, but not told
        QTest::qWait(500);
        QCOMPARE(recorder.records().size(), 0);
        QVERIFY(ui->notifier == nullptr); // no bus connection either
        stopWindow();
    }

    // No service owns the name: the call fails quietly.
    void noServiceNoFailure() {
        ReleaseNotifier notifier;
        QSignalSpy settled(&notifier, &ReleaseNotifier::noticeSettled);
        notifier.notify(releases(2));
        QVERIFY(settled.wait(30000));
        QCOMPARE(settled.first().first().toBool(), false);
    }

    // No session bus at all (an address that leads nowhere), in a child process of this test,
    // since a process connects to its session bus once.
    void noBusNoFailure() {
        if (qEnvironmentVariableIsSet("VELLMORE_NO_BUS_CHILD")) {
            ReleaseNotifier notifier;
            QSignalSpy settled(&notifier, &ReleaseNotifier::noticeSettled);
            notifier.notify(releases(2));
            QVERIFY(settled.wait(10000));
            QCOMPARE(settled.first().first().toBool(), false);
            notifier.notify(releases(1)); // known absent now: dropped at once
            QCOMPARE(settled.size(), 1);
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELLMORE_NO_BUS_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/vellmore-test-bus"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("noBusNoFailure")});
        QVERIFY(child.waitForFinished(30000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAll().constData());
    }
};

QTEST_MAIN(NoticesTest)
#include "core/wire_state.h"
#include "tst_notices.moc"
