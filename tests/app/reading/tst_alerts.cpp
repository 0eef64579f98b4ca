// Being told of what matters, on a private session bus (this test runs under dbus-run-session)
// with the recording notification service: the choice of which new releases a notice tells of,
// made with the keyboard in Settings and applied to refreshes; and price alerts on the Company
// tab, set with the keyboard, told once per crossing, and kept across a restart.
#include "company/company_tab.h"
#include "company/price_alert_dialog.h"
#include "company/watchlist.h"
#include "company/watchlist_model.h"
#include "company/watchlist_panel.h"
#include "company/watchlist_view.h"
#include "core/vellmore_ui.h"
#include "notice_window.h"
#include "reading/reading_options.h"
#include "reading_fixture.h"
#include "settings/notify_scope_choice.h"
#include "settings/reading_settings.h"
#include "support/notification_recorder.h"
#include "ui_fixture.h"
#include "wire/seen_releases.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

using namespace vellmore;
using namespace vellmore::app;
using vellmore::app::testing::buttonNamed;
using vellmore::test::NotificationRecorder;

namespace {

std::string quoteJson(const std::string& price, const std::string& pct = "+0.5%") {
    return R"({"symbol":"NOKIA.HE","name":"Nokia Oyj","price":")" + price +
           R"(","currency":"EUR","change":"+0.01","change_pct":")" + pct + R"("})";
}

} // namespace

class AlertsTest : public QObject, protected testing::NoticeWindowTest {
    Q_OBJECT

    void startWindow(const std::function<void(ReadingOptions&)>& choose) {
        NoticeWindowTest::startWindow(QStringLiteral("test.vellmore.alerts"),
                                      [&choose](ReadingOptions& o) {
                                          o.setNotify(true);
                                          choose(o);
                                      });
    }

    CompanyTab* company() { return qobject_cast<CompanyTab*>(ui->tabs->widget(2)); }
    WatchlistModel* model() { return ui->watchlist->model(); }

    // The Company tab's Refresh, pressed with the keyboard, until every quote is in.
    void refreshQuotes() {
        QSignalSpy idle(ui->watchlist->refresher(), &QuoteRefresher::idle);
        QPushButton* refresh = company()->watchlistPanel()->refreshButton();
        refresh->setFocus();
        QTest::keyClick(refresh, Qt::Key_Space);
        QTRY_VERIFY(idle.size() >= 1);
    }

  private slots:
    void initTestCase() {
        QVERIFY(settings.isValid());
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "run this test under dbus-run-session");
    }

    void newProfileTellsOfEveryRelease() {
        testing::TemporarySettings fresh;
        Preferences prefs(QStringLiteral("test.vellmore.alerts.fresh"));
        ReadingOptions options(prefs);
        QCOMPARE(options.notifyScope(), NotifyScope::All);
        QCOMPARE(options.notifyWords(), QString());
        // Values this program does not write read as the default.
        prefs.write(notifyScopeKey, QStringLiteral("Watched"));
        QCOMPARE(ReadingOptions(prefs).notifyScope(), NotifyScope::All);
    }

    // The choice under "Notify me of new releases", made with the keyboard.
    void choiceMadeWithTheKeyboard() {
        testing::TemporarySettings fresh;
        const QString name = QStringLiteral("test.vellmore.alerts.choice");
        Preferences prefs(name);
        ReadingOptions options(prefs);
        ReadingSettings group(options);
        group.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));
        NotifyScopeChoice* choice = group.notifyScopeChoice();
        QVERIFY(!choice->isVisible()); // notices off: the group reads as before

        group.notifyChoice()->setFocus();
        QTest::keyClick(group.notifyChoice(), Qt::Key_Space);
        QVERIFY(choice->isVisible());
        QVERIFY(choice->allChoice()->isChecked());
        QVERIFY(!choice->wordsEntry()->isEnabled());

        // Tab goes into the choice; the arrows move through it and choose.
        QTest::keyClick(group.notifyChoice(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), choice->allChoice());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(choice->watchedChoice()->isChecked());
        QCOMPARE(options.notifyScope(), NotifyScope::Watched);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(choice->wordsChoice()->isChecked());
        QVERIFY(choice->wordsEntry()->isEnabled());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), choice->wordsEntry());
        QTest::keyClicks(choice->wordsEntry(), QStringLiteral("rates, Nokia"));
        QTest::keyClick(choice->wordsEntry(), Qt::Key_Return); // submits nothing
        QCOMPARE(QApplication::focusWidget(), choice->wordsEntry());

        Preferences reread(name);
        QCOMPARE(reread.read(notifyScopeKey, {}), QStringLiteral("words"));
        QCOMPARE(reread.read(notifyWordsKey, {}), QStringLiteral("rates, Nokia"));
        ReadingOptions again(reread);
        ReadingSettings next(again);
        QVERIFY(next.notifyScopeChoice()->wordsChoice()->isChecked());
        QCOMPARE(next.notifyScopeChoice()->wordsEntry()->text(), QStringLiteral("rates, Nokia"));

        // Notices off again: the choice goes out of sight and stays stored.
        group.notifyChoice()->setFocus();
        QTest::keyClick(group.notifyChoice(), Qt::Key_Space);
        QVERIFY(!choice->isVisible());
        QCOMPARE(options.notifyScope(), NotifyScope::Words);
    }

    // Refreshes tell only of the releases the choice lets through.
    void refreshTellsOnlyOfWhatWasAskedFor() {
        NotificationRecorder recorder;
        QVERIFY2(recorder.start(), qPrintable(recorder.error()));
        startWindow([](ReadingOptions& o) {
            o.setNotifyScope(NotifyScope::Words);
            o.setNotifyWords(QStringLiteral("headline 9, HEADLINE 7, about the market"));
        });
        refreshWith({9, 8, 7, 1}); // 9, 8 and 7 new; "market" is not "markets"
        QVERIFY(recorder.waitForRecords(1, 10000));
        QCOMPARE(recorder.records()[0]["summary"].toString(),
                 QStringLiteral("Vellmore: 2 new releases"));
        QVERIFY(recorder.records()[0]["body"].toString().startsWith(QStringLiteral("Headline 9")));
        QVERIFY(recorder.records()[0]["body"].toString().contains(QStringLiteral("\nHeadline 7")));
        QCOMPARE(ui->state->newIds().size(), std::size_t(3)); // all still marked new

        refreshWith({10, 9, 1}); // 10 is new and has none of the words
        QTest::qWait(300);
        QCOMPARE(recorder.records().size(), 1);

        // My watched companies: a company named "Label 11" is named by story 11's label.
        ui->readingOptions->setNotifyScope(NotifyScope::Watched);
        Company named;
        named.Symbol = "LBL.HE";
        named.Name = "Label 11";
        QVERIFY(ui->watchlist->watch(named));
        refreshWith({12, 11, 1});
        QVERIFY(recorder.waitForRecords(2, 10000));
        QCOMPARE(recorder.records()[1]["summary"].toString(),
                 QStringLiteral("Vellmore: 1 new release"));
        QVERIFY(recorder.records()[1]["body"].toString().startsWith(QStringLiteral("Headline 11")));

        // All of them again.
        ui->readingOptions->setNotifyScope(NotifyScope::All);
        refreshWith({14, 13, 1});
        QVERIFY(recorder.waitForRecords(3, 10000));
        QCOMPARE(recorder.records()[2]["summary"].toString(),
                 QStringLiteral("Vellmore: 2 new releases"));
        stopWindow();
    }

    // A price alert set with the keyboard: one notice per crossing, kept across a restart.
    void priceAlertTellsOncePerCrossing() {
        NotificationRecorder recorder;
        QVERIFY2(
            recorder.start({QStringLiteral("--capabilities"), QStringLiteral("body,body-markup")}),
            qPrintable(recorder.error()));
        startWindow([](ReadingOptions&) {});
        // No notice of releases needed for alerts: they are their own choice.
        ui->readingOptions->setNotify(false);
        server->on("GET", "/api/company/NOKIA.HE", test::TestServer::json(quoteJson("3.41")));

        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier);
        auto* entry = company()->findChild<QLineEdit*>();
        entry->setFocus();
        QTest::keyClicks(entry, QStringLiteral("NOKIA.HE"));
        QTest::keyClick(entry, Qt::Key_Tab); // "Load"
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QPushButton* watch = buttonNamed(company(), QStringLiteral("Watch"));
        QTRY_VERIFY(watch->isEnabled());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // "Watch"
        QCOMPARE(QApplication::focusWidget(), watch);
        QTest::keyClick(watch, Qt::Key_Space);
        QTRY_COMPARE(model()->rowCount(), 1);

        WatchlistPanel* panel = company()->watchlistPanel();
        QVERIFY(panel->alertButton()->isEnabled());
        // Back from the table to "Price alert…", and pressed.
        panel->view()->setFocus();
        QTest::keyClick(panel->view(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), panel->alertButton());
        QTest::keyClick(panel->alertButton(), Qt::Key_Space);
        QTRY_VERIFY(company()->alertDialog() != nullptr && company()->alertDialog()->isVisible());
        auto* dialog = qobject_cast<PriceAlertDialog*>(company()->alertDialog());
        // As a window manager would (the offscreen platform leaves the main window active).
        QApplication::setActiveWindow(dialog);
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        QVERIFY(dialog->noneChoice()->isChecked());
        dialog->noneChoice()->setFocus();
        QTest::keyClick(dialog->noneChoice(), Qt::Key_Down);
        QCOMPARE(dialog->focusWidget(), dialog->changeChoice());
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Down);
        QVERIFY(dialog->priceChoice()->isChecked());
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        QCOMPARE(dialog->focusWidget(), dialog->priceEntry());
        QTest::keyClicks(dialog->priceEntry(), QStringLiteral("<b>3"));
        QTest::keyClick(dialog->priceEntry(), Qt::Key_Return);
        QVERIFY(dialog->isVisible()); // not a number: said, and the dialog stays
        QVERIFY(dialog->problem()->isVisible());
        QCOMPARE(dialog->problem()->text(), QStringLiteral("Enter the price, a number above 0."));
        dialog->priceEntry()->selectAll();
        QTest::keyClicks(dialog->priceEntry(), QStringLiteral("3,5"));
        QTest::keyClick(dialog->priceEntry(), Qt::Key_Return);
        QTRY_VERIFY(company()->alertDialog() == nullptr);
        const QModelIndex time = model()->index(0, WatchlistModel::TimeColumn);
        QTRY_VERIFY(time.data().toString().endsWith(QStringLiteral(" · alert at 3.5")));
        QVERIFY(
            time.data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("alert at 3.5")));

        // Up through the line: told once, as plain text (the service reads markup here).
        server->on("GET", "/api/company/NOKIA.HE",
                   test::TestServer::json(R"({"symbol":"NOKIA.HE","name":"Nokia <b>&</b>",)"
                                          R"("price":"3.60","currency":"EUR"})"));
        refreshQuotes();
        QVERIFY(recorder.waitForRecords(1, 10000));
        QJsonObject notice = recorder.records()[0];
        QCOMPARE(notice["summary"].toString(), QStringLiteral("Vellmore: NOKIA.HE"));
        QCOMPARE(
            notice["body"].toString(),
            QStringLiteral("Nokia &lt;b&gt;&amp;&lt;/b&gt; rose to or above 3.5. Price 3.60 EUR."));
        QVERIFY(notice["actions"].toArray().isEmpty());
        server->on("GET", "/api/company/NOKIA.HE", test::TestServer::json(quoteJson("3.70")));
        refreshQuotes();
        QTest::qWait(300);
        QCOMPARE(recorder.records().size(), 1); // still above: not again
        server->on("GET", "/api/company/NOKIA.HE", test::TestServer::json(quoteJson("3.40")));
        refreshQuotes();
        QVERIFY(recorder.waitForRecords(2, 10000));
        QCOMPARE(recorder.records()[1]["body"].toString(),
                 QStringLiteral("Nokia Oyj fell below 3.5. Price 3.40 EUR."));

        // The next run knows the alert and where the price stood: no notice for 3.30, one for
        // 3.55 (the tab's opening refreshes the quotes too).
        window.reset();
        ui = nullptr;
        server->on("GET", "/api/company/NOKIA.HE", test::TestServer::json(quoteJson("3.30")));
        buildWindow();
        QSignalSpy alertsLoaded(ui->watchlist->alerts(), &PriceAlerts::loaded);
        QVERIFY(window->showAt(1100, 800));
        QApplication::setActiveWindow(&window->widget);
        QTRY_VERIFY(alertsLoaded.size() >= 1);
        QCOMPARE(ui->watchlist->alerts()->alert(QStringLiteral("NOKIA.HE")),
                 (std::optional<PriceAlert>{{AlertKind::PriceCrosses, 3.5, AlertSide::Below}}));
        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier);
        refreshQuotes();
        QTest::qWait(300);
        QCOMPARE(recorder.records().size(), 2);
        server->on("GET", "/api/company/NOKIA.HE", test::TestServer::json(quoteJson("3.55")));
        refreshQuotes();
        QVERIFY(recorder.waitForRecords(3, 10000));

        // Removed with the keyboard: no more notices.
        panel = company()->watchlistPanel();
        panel->view()->setFocus();
        panel->view()->selectRow(0);
        QTest::keyClick(panel->view(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), panel->alertButton());
        QTest::keyClick(panel->alertButton(), Qt::Key_Space);
        QTRY_VERIFY(company()->alertDialog() != nullptr);
        dialog = qobject_cast<PriceAlertDialog*>(company()->alertDialog());
        QApplication::setActiveWindow(dialog);
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        QVERIFY(dialog->priceChoice()->isChecked());
        QCOMPARE(dialog->priceEntry()->text(), QStringLiteral("3.5"));
        dialog->priceChoice()->setFocus();
        QTest::keyClick(dialog->priceChoice(), Qt::Key_Up);
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Up);
        QVERIFY(dialog->noneChoice()->isChecked());
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(company()->alertDialog() == nullptr);
        QVERIFY(!ui->watchlist->alerts()->alert(QStringLiteral("NOKIA.HE")));
        QVERIFY(!model()
                     ->index(0, WatchlistModel::TimeColumn)
                     .data()
                     .toString()
                     .contains(QStringLiteral("alert")));
        server->on("GET", "/api/company/NOKIA.HE", test::TestServer::json(quoteJson("3.00")));
        refreshQuotes();
        QTest::qWait(300);
        QCOMPARE(recorder.records().size(), 3);
        stopWindow();
    }
};

QTEST_MAIN(AlertsTest)
#include "tst_alerts.moc"
