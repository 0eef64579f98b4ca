// The reading choices: stored at once and read back by the next run, off on a new profile and
// for values this program never writes; the Settings group that changes them with the
// keyboard; the refresh schedule under a timer the test fires; the texts of notices and of the
// tray tooltip.
#include "base/preferences.h"
#include "reading/reading_options.h"
#include "reading/release_notifier.h"
#include "reading/tray.h"
#include "reading/wire_refresh.h"
#include "reading_fixture.h"
#include "settings/reading_settings.h"
#include "ui_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

using namespace vellmore::app;
using namespace std::chrono_literals;
using vellmore::app::testing::ManualTimer;

namespace {

const QString store = QStringLiteral("app.vellmore.reading-test");

} // namespace

class ReadingTest : public QObject {
    Q_OBJECT

  private slots:
    void newProfileHasEveryChoiceOff() {
        testing::TemporarySettings settings;
        Preferences prefs(store);
        ReadingOptions options(prefs);
        QCOMPARE(options.refreshMinutes(), 0);
        QVERIFY(!options.notify());
        QVERIFY(!options.tray());
        QVERIFY(!options.startHidden());
        QVERIFY(!options.restoreView());
        const LastView view = options.lastView();
        QVERIFY(!view.market && !view.lang && !view.tab && !view.size);
        QVERIFY(!storedTextSizePercent(prefs));
    }

    void choicesAreStoredAtOnce() {
        testing::TemporarySettings settings;
        {
            Preferences prefs(store);
            ReadingOptions options(prefs);
            QSignalSpy refresh(&options, &ReadingOptions::refreshMinutesChanged);
            QSignalSpy tray(&options, &ReadingOptions::trayChanged);
            options.setRefreshMinutes(15);
            options.setRefreshMinutes(15); // unchanged: not announced again
            options.setNotify(true);
            options.setTray(true);
            options.setTray(true);
            options.setStartHidden(true);
            options.setRestoreView(true);
            options.saveMarket("ee");
            options.saveLang("fi");
            options.saveTab(2);
            options.saveWindowSize(QSize(900, 600));
            storeTextSizePercent(prefs, 125);
            QCOMPARE(refresh.count(), 1);
            QCOMPARE(tray.count(), 1);
            // Already in the file while this run goes on: another store object reads it.
            Preferences other(store);
            QCOMPARE(other.read(refreshMinutesKey, {}), QStringLiteral("15"));
            QCOMPARE(other.read(trayKey, {}), QStringLiteral("1"));
        }
        Preferences prefs(store);
        ReadingOptions options(prefs);
        QCOMPARE(options.refreshMinutes(), 15);
        QVERIFY(options.notify() && options.tray() && options.startHidden() &&
                options.restoreView());
        const LastView view = options.lastView();
        QCOMPARE(view.market.value_or(""), std::string("ee"));
        QCOMPARE(view.lang.value_or(""), std::string("fi"));
        QCOMPARE(view.tab.value_or(-1), 2);
        QCOMPARE(view.size.value_or(QSize()), QSize(900, 600));
        QCOMPARE(storedTextSizePercent(prefs).value_or(-1), 125);
        // Turned off: the view kept so far is forgotten.
        options.setRestoreView(false);
        const LastView forgotten = options.lastView();
        QVERIFY(!forgotten.market && !forgotten.lang && !forgotten.tab && !forgotten.size);
    }

    void foreignValuesReadAsOff_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("refresh not offered") << refreshMinutesKey << "3";
        QTest::newRow("refresh negative") << refreshMinutesKey << "-2";
        QTest::newRow("refresh with blank") << refreshMinutesKey << " 5";
        QTest::newRow("refresh huge") << refreshMinutesKey << "99999999999999999999";
        QTest::newRow("flag word") << trayKey << "true";
        QTest::newRow("flag two") << restoreViewKey << "2";
        QTest::newRow("market unknown") << lastMarketKey << "mars";
        QTest::newRow("market case") << lastMarketKey << "EE";
        QTest::newRow("lang unknown") << lastLangKey << "xx";
        QTest::newRow("tab too far") << lastTabKey << "4";
        QTest::newRow("tab negative") << lastTabKey << "-1";
        QTest::newRow("size small") << lastWindowSizeKey << "199x800";
        QTest::newRow("size shape") << lastWindowSizeKey << "800X600";
        QTest::newRow("size three") << lastWindowSizeKey << "800x600x2";
        QTest::newRow("text size sign") << textSizeKey << "+3";
    }
    void foreignValuesReadAsOff() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        testing::TemporarySettings settings;
        Preferences prefs(store);
        prefs.write(key, value);
        ReadingOptions options(prefs);
        QCOMPARE(options.refreshMinutes(), 0);
        QVERIFY(!options.tray() && !options.restoreView());
        const LastView view = options.lastView();
        QVERIFY(!view.market && !view.lang && !view.tab && !view.size);
        QVERIFY(!storedTextSizePercent(prefs));
    }

    // The group in Settings, driven with the keyboard as a user would.
    void settingsGroupStoresEachChange() {
        testing::TemporarySettings settings;
        Preferences prefs(store);
        ReadingOptions options(prefs);
        ReadingSettings group(options);
        group.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));

        QCOMPARE(group.title(), QStringLiteral("Reading"));
        QStringList offered;
        for (QRadioButton* button : group.intervalChoices())
            offered << button->text();
        QCOMPARE(offered, (QStringList{"Off", "2 minutes", "5 minutes", "15 minutes", "30 minutes",
                                       "60 minutes"}));
        QVERIFY(group.intervalChoices()[0]->isChecked());
        QCOMPARE(group.intervalChoices()[2]->accessibleName(),
                 QStringLiteral("Refresh the wire every 5 minutes"));
        QVERIFY(!group.startHiddenChoice()->isEnabled());

        // The arrow keys move through the intervals and choose them.
        group.intervalChoices()[0]->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(options.refreshMinutes(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QVERIFY(group.intervalChoices()[2]->isChecked());
        QCOMPARE(options.refreshMinutes(), 5);
        QCOMPARE(Preferences(store).read(refreshMinutesKey, {}), QStringLiteral("5"));

        QVERIFY(!group.singleWindowChoice()->isChecked()); // off by default, like every choice
        QCOMPARE(group.singleWindowChoice()->text(),
                 QStringLiteral("Reuse the open window on a new start"));
        for (QCheckBox* box : {group.notifyChoice(), group.trayChoice(), group.restoreChoice(),
                               group.singleWindowChoice()}) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
            QVERIFY(box->isChecked());
        }
        QVERIFY(options.notify() && options.tray() && options.restoreView() &&
                options.singleWindow());
        QVERIFY(group.startHiddenChoice()->isEnabled());
        group.startHiddenChoice()->setFocus();
        QTest::keyClick(group.startHiddenChoice(), Qt::Key_Space);
        QVERIFY(options.startHidden());

        Preferences reread(store);
        for (const QString& key :
             {notifyKey, trayKey, startHiddenKey, restoreViewKey, singleWindowKey})
            QCOMPARE(reread.read(key, {}), QStringLiteral("1"));

        // Turning the tray off takes "start hidden" out of reach again.
        group.trayChoice()->setFocus();
        QTest::keyClick(group.trayChoice(), Qt::Key_Space);
        QVERIFY(!options.tray());
        QVERIFY(!group.startHiddenChoice()->isEnabled());

        // A second group (the next run) shows what is stored.
        ReadingOptions again(prefs);
        ReadingSettings next(again);
        QVERIFY(next.intervalChoices()[2]->isChecked());
        QVERIFY(next.notifyChoice()->isChecked() && !next.trayChoice()->isChecked());
    }

    // The schedule: one refresh per period, none while any load is under way, the period
    // counted from the end of the last load.
    void refreshSchedule() {
        auto timer = std::make_unique<ManualTimer>();
        ManualTimer* clock = timer.get();
        int reloads = 0;
        WireRefresher* self = nullptr;
        bool answerLater = false;
        WireRefresher refresher(
            [&] {
                ++reloads;
                self->loadStarted();
                if (!answerLater) self->loadFinished();
            },
            std::move(timer));
        self = &refresher;

        QVERIFY(!clock->armedFor); // off: nothing armed, nothing refreshed
        refresher.setInterval(2);
        QCOMPARE(clock->armedFor.value_or(0ms), std::chrono::milliseconds(2min));

        for (int period = 1; period <= 3; ++period) {
            QVERIFY(clock->fire());
            QCOMPARE(reloads, period);
            QCOMPARE(clock->armedFor.value_or(0ms), std::chrono::milliseconds(2min));
        }

        // A refresh whose answer is slow: nothing is armed until it ends.
        answerLater = true;
        QVERIFY(clock->fire());
        QCOMPARE(reloads, 4);
        QVERIFY(refresher.refreshing());
        QVERIFY(!clock->armedFor);
        refresher.loadFinished();
        QVERIFY(!refresher.refreshing());
        QCOMPARE(clock->armedFor.value_or(0ms), std::chrono::milliseconds(2min));

        // A load by hand under way when the period would end: no refresh beside it; the period
        // starts again when it ends.
        refresher.loadStarted();
        QVERIFY(!clock->armedFor);
        QVERIFY(!clock->fire());
        QCOMPARE(reloads, 4);
        refresher.loadFinished();
        QVERIFY(clock->armedFor.has_value());

        // Two loads by hand overlapping: armed only after the last one ends.
        refresher.loadStarted();
        refresher.loadStarted();
        refresher.loadFinished();
        QVERIFY(!clock->armedFor);
        refresher.loadFinished();
        QVERIFY(clock->armedFor.has_value());

        refresher.setInterval(60);
        QCOMPARE(clock->armedFor.value_or(0ms), std::chrono::milliseconds(60min));
        refresher.setInterval(0);
        QVERIFY(!clock->armedFor);
        QVERIFY(!clock->fire());
        QCOMPARE(reloads, 4);
    }

    // The event loop's timer behind the refresh: fires once after the time armed, not at all
    // once disarmed, and re-arming starts the time again.
    void eventLoopTimer() {
        auto timer = eventLoopRefreshTimer();
        int fired = 0;
        timer->arm(50ms, [&] { ++fired; });
        QTRY_COMPARE(fired, 1);
        QTest::qWait(200);
        QCOMPARE(fired, 1);
        timer->arm(50ms, [&] { ++fired; });
        timer->disarm();
        QTest::qWait(200);
        QCOMPARE(fired, 1);
        timer->arm(5000ms, [&] { fired += 10; });
        timer->arm(50ms, [&] { ++fired; });
        QTRY_COMPARE(fired, 2);
    }

    void noticeTexts_data() {
        QTest::addColumn<QStringList>("headlines");
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("one") << QStringList{"Nokia wins a deal"} << false
                             << "Vellmore: 1 new release"
                             << "Nokia wins a deal";
        QTest::newRow("three of five, plain")
            << QStringList{"<b>Bold</b> & co", "Two\nlines", "Three", "Four", "Five"} << false
            << "Vellmore: 5 new releases"
            << "<b>Bold</b> & co\nTwo lines\nThree";
        QTest::newRow("markup escaped")
            << QStringList{"<b>Bold</b> & co", "<img src=x>"} << true << "Vellmore: 2 new releases"
            << "&lt;b&gt;Bold&lt;/b&gt; &amp; co\n&lt;img src=x&gt;";
    }
    void noticeTexts() {
        QFETCH(QStringList, headlines);
        QFETCH(bool, markup);
        QFETCH(QString, title);
        QFETCH(QString, body);
        std::vector<NewRelease> releases;
        for (const QString& h : headlines)
            releases.push_back({std::int64_t(releases.size() + 1), h});
        QCOMPARE(noticeTitle(releases.size()), title);
        QCOMPARE(noticeBody(releases, markup), body);
    }

    void trayTooltip() {
        QCOMPARE(unreadTooltip(0), QStringLiteral("Vellmore: no unread releases"));
        QCOMPARE(unreadTooltip(1), QStringLiteral("Vellmore: 1 unread release"));
        QCOMPARE(unreadTooltip(40), QStringLiteral("Vellmore: 40 unread releases"));
    }
};

QTEST_MAIN(ReadingTest)
#include "tst_reading.moc"
