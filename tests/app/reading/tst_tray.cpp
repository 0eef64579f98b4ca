// The tray icon. Under X with a tray host (run_with_tray.sh starts Xvfb and trayer), closing
// the window hides it to the tray, the tray menu's Show brings it back, Quit ends the program
// and the tooltip counts unread releases as plain text. Without a tray (offscreen), the choice
// changes nothing: closing ends the program and the window never starts hidden.
#include "base/preferences.h"
#include "core/vellmore_ui.h"
#include "reading/reading_options.h"
#include "reading/tray.h"
#include "support/test_server.h"
#include "theme/lazy_icon.h"
#include "ui_fixture.h"

#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace vellmore::app;

namespace {

const QString store = QStringLiteral("app.vellmore.tray-test");

// A window that counts the close events it accepts: the closes that really close it.
class Window final : public QWidget {
  public:
    int closed = 0;

  protected:
    void closeEvent(QCloseEvent* event) override {
        ++closed;
        QWidget::closeEvent(event);
    }
};

} // namespace

class TrayTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

  private:
    bool withTray() const { return qEnvironmentVariableIsSet("VELLMORE_TRAY_HOST"); }

  private slots:
    void initTestCase() {
        QApplication::setWindowIcon(appIcon());
        if (withTray())
            QTRY_VERIFY2_WITH_TIMEOUT(trayAvailable(), "the tray host did not come up", 10000);
        else
            QVERIFY(!trayAvailable());
    }

    void closeHidesToTrayAndShowBringsBack() {
        if (!withTray()) QSKIP("needs a tray host (run_with_tray.sh)");
        testing::TemporarySettings settings;
        Preferences prefs(store);
        ReadingOptions options(prefs);
        options.setTray(true);
        Window window;
        TrayController tray(&window, options);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        tray.start();
        QVERIFY(tray.icon() != nullptr);
        QVERIFY(tray.icon()->isVisible());
        QTRY_VERIFY(tray.icon()->geometry().isValid()); // docked in the host
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("Vellmore: no unread releases"));
        tray.setUnread(12);
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("Vellmore: 12 unread releases"));

        // Closed by the user: hidden to the tray, the program goes on.
        QVERIFY(!window.close());
        QVERIFY(!window.isVisible());
        QCOMPARE(window.closed, 0);
        QVERIFY(tray.icon()->isVisible());

        // The tray menu, opened where the icon sits and used with the keyboard: Show.
        QMenu* menu = tray.icon()->contextMenu();
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Show"));
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Quit"));
        menu->popup(tray.icon()->geometry().center());
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Quit from the menu: the window closes for good.
        menu->popup(tray.icon()->geometry().center());
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::keyClick(menu, Qt::Key_Up);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(window.closed, 1);
    }

    void choiceOffOrTurnedOff() {
        if (!withTray()) QSKIP("needs a tray host (run_with_tray.sh)");
        testing::TemporarySettings settings;
        Preferences prefs(store);
        ReadingOptions options(prefs);
        Window window;
        TrayController tray(&window, options);
        tray.start();
        QVERIFY(tray.icon() == nullptr);
        QVERIFY(!tray.startsHidden());
        options.setTray(true);
        QVERIFY(tray.icon() != nullptr);
        options.setStartHidden(true);
        QVERIFY(tray.startsHidden());
        options.setTray(false);
        QVERIFY(tray.icon() == nullptr);
        QVERIFY(!tray.startsHidden());

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.close());
        QCOMPARE(window.closed, 1);
    }

    // The program's window: the tooltip counts the releases not opened yet; closing hides it,
    // Ctrl+Q ends it.
    void programWindow() {
        if (!withTray()) QSKIP("needs a tray host (run_with_tray.sh)");
        serve(QStringLiteral("app.vellmore.tray-test.window"));
        server->on("GET", "/api/home-feed", vellmore::test::TestServer::json(R"({"items":[
          {"id":7,"Label":"Markets","Title":"Index rises"},
          {"id":8,"Label":"Policy","Title":"Rates on hold"},
          {"id":9,"Label":"Energy","Title":"Wind record"}]})"));
        server->on("GET", "/api/tv", vellmore::test::TestServer::json(R"({"now":"Live"})"));
        server->on("GET", "/api/news/8",
                   vellmore::test::TestServer::json(R"({"id":8,"Body":"Text"})"));
        ReadingOptions(*prefs).setTray(true);
        buildWindow();
        QVERIFY(window->showAt(1000, 700));
        ui->tray->start();
        QVERIFY(ui->tray->icon() != nullptr);
        reload(*ui);
        QTRY_COMPARE(ui->tray->icon()->toolTip(), QStringLiteral("Vellmore: 3 unread releases"));
        QTest::mouseClick(ui->wideList->viewport(), Qt::LeftButton, {},
                          ui->wideList->visualRect(ui->wideList->model()->index(1, 0)).center());
        QCOMPARE(ui->tray->icon()->toolTip(), QStringLiteral("Vellmore: 2 unread releases"));

        QVERIFY(!window->widget.close());
        QVERIFY(!window->widget.isVisible());
        ui->tray->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window->widget));
        QApplication::setActiveWindow(&window->widget);
        QVERIFY(QTest::qWaitForWindowActive(&window->widget));
        QTest::keyClick(ui->tabs, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!window->widget.isVisible());
        QVERIFY(ui->tray->icon() != nullptr);
        window.reset();
        server.reset();
    }

    void noTrayNoHiding() {
        if (withTray()) QSKIP("runs where no tray host is");
        testing::TemporarySettings settings;
        Preferences prefs(store);
        ReadingOptions options(prefs);
        options.setTray(true);
        options.setStartHidden(true);
        Window window;
        TrayController tray(&window, options);
        tray.start();
        QVERIFY(!tray.startsHidden());
        QVERIFY(!tray.closesToTray());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.close());
        QCOMPARE(window.closed, 1);
    }
};

QTEST_MAIN(TrayTest)
#include "tst_tray.moc"
