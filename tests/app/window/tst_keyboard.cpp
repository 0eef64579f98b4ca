// The keyboard: window-wide keys, Enter and Space on buttons, entries without a submit action,
// and the vote buttons with and without a release open. Real key events; the requests are read back
// from the server.
#include "base/preferences.h"
#include "core/vellmore_ui.h"
#include "support/test_server.h"
#include "ui_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;
using vellmore::app::testing::buttonNamed;

namespace {

const char* const oneStory =
    R"({"items":[{"id":7,"Label":"Markets","Title":"Tallinn index rises","when":"09:05"}]})";

std::size_t count(const test::TestServer& server, const std::string& method,
                  const std::string& target) {
    std::size_t n = 0;
    for (const auto& r : server.requests())
        n += r.method == method && r.target == target;
    return n;
}

const std::string feed = "/api/home-feed?lang=en&n=40";

} // namespace

class KeyboardTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    void init() {
        serve(QStringLiteral("test.vellmore.keyboard"));
        server->on("GET", "/api/home-feed", test::TestServer::json(oneStory));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
        server->on("POST", "/brief/subscribe", test::TestServer::redirect("/brief?s=ok", 303));
        server->on("GET", "/brief", test::TestServer::status(200, "ok"));
        server->on("POST", "/api/react", test::TestServer::json(R"({"up":1})"));
        buildWindow();
        QVERIFY(window->showAt(1100, 800));
        QApplication::setActiveWindow(&window->widget);
        QVERIFY(QTest::qWaitForWindowActive(&window->widget));
        QVERIFY(server->waitForRequests(1, 10s)); // Live TV
    }

    void cleanup() {
        window.reset();
        server.reset();
    }

    void reloadKeysLoadTheWire_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier);
    }

    void reloadKeysLoadTheWire() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QWidget* focus = ui->wideList;
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(ui->status[1]->text(), QStringLiteral("Loading…"));
        QTRY_COMPARE(count(*server, "GET", feed), std::size_t(1));
        QTRY_VERIFY(ui->status[1]->text().contains(QStringLiteral(" · global · en · ")));
        QCOMPARE(QApplication::focusWidget(), focus);
    }

    void ctrlDigitsChooseTabsAndCtrlQCloses() {
        QWidget* focus = ui->wideList;
        focus->setFocus();
        for (int i : {3, 1, 2, 0}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(Qt::Key_1 + i),
                            Qt::ControlModifier);
            QCOMPARE(ui->tabs->currentIndex(), i);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!window->widget.isVisible());
    }

    // Enter, Return and Space press a focused button; focus stays on it.
    void buttonsPressOnEnterAndSpace() {
        QTest::keyClick(ui->wideList, Qt::Key_4, Qt::ControlModifier);
        QPushButton* brief = buttonNamed(ui->tabs->widget(3), QStringLiteral("Get the 8:00 brief"));
        brief->setFocus();
        std::size_t sent = 0;
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            QTest::keyClick(brief, key);
            QVERIFY(server->waitForRequests(1 + ++sent * 2, 10s)); // the post and its redirect
            QCOMPARE(count(*server, "POST", "/brief/subscribe"), sent);
            QCOMPARE(QApplication::focusWidget(), brief);
        }
    }

    // Entries have no submit action: Return in them sends nothing and saves nothing.
    void entriesDoNotSubmit() {
        QTest::keyClick(ui->wideList, Qt::Key_4, Qt::ControlModifier);
        const std::string base = ui->client->Base;
        for (QLineEdit* entry : ui->tabs->widget(3)->findChildren<QLineEdit*>()) {
            if (!entry->isVisibleTo(ui->tabs->widget(3))) continue; // under a choice that is off
            entry->setFocus();
            QTest::keyClicks(entry, QStringLiteral("x"));
            QTest::keyClick(entry, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), entry);
        }
        QTest::qWait(200);
        QCOMPARE(ui->client->Base, base);
        QCOMPARE(server->requests().size(), std::size_t(1));
    }

    // The vote buttons are never disabled: with no release open a press sends nothing and
    // screen readers hear what to do; once a release is open the same buttons vote on it.
    void voteButtonsAlwaysEnabled() {
        QPushButton* up = nullptr; // the wide bar's, on screen
        QList<QPushButton*> voteButtons;
        for (auto* b : ui->tabs->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("Up") || b->text() == QStringLiteral("Neutral") ||
                b->text() == QStringLiteral("Down"))
                voteButtons << b;
            if (b->text() == QStringLiteral("Up") && b->isVisible()) up = b;
        }
        QCOMPARE(voteButtons.size(), 6);
        QVERIFY(up != nullptr);
        for (QPushButton* b : voteButtons) {
            QVERIFY(b->isEnabled());
            QCOMPARE(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Description),
                     QStringLiteral("Open a release to vote"));
        }

        // Nothing open: a click, Space and Enter do nothing.
        QTest::mouseClick(up, Qt::LeftButton);
        up->setFocus();
        QCOMPARE(QApplication::focusWidget(), up);
        QTest::keyClick(up, Qt::Key_Space);
        QTest::keyClick(up, Qt::Key_Return);
        QTest::qWait(200);
        QCOMPARE(count(*server, "POST", "/api/react"), std::size_t(0));
        QCOMPARE(ui->voteNotes[1]->text(), QString());

        reload(*ui);
        QTRY_COMPARE(ui->rows.size(), std::size_t(1));
        ui->wideList->setFocus();
        QTest::keyClick(ui->wideList, Qt::Key_Down); // selects and opens the first row
        QTRY_COMPARE(ui->currentID, std::int64_t(7));
        for (QPushButton* b : voteButtons) {
            QVERIFY(b->isEnabled());
            QCOMPARE(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Description),
                     QString());
        }
        up->setFocus();
        QTest::keyClick(up, Qt::Key_Space);
        QTRY_COMPARE(count(*server, "POST", "/api/react"), std::size_t(1));
        for (const auto& r : server->requests())
            if (r.target == "/api/react") QCOMPARE(r.body, std::string("id=7&vote=up"));
        QTRY_VERIFY(!ui->voteNotes[1]->text().isEmpty());
    }

    // Entering the Settings tab by keyboard, Tab goes from the tab bar straight to its first
    // entry: the view that scrolls the tab on a short window is no stop of its own.
    void settingsTabStartsAtItsFirstEntry() {
        QTest::keyClick(ui->wideList, Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(ui->tabs->currentIndex(), 3);
        ui->tabs->tabBar()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* entry = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY2(entry != nullptr, QApplication::focusWidget()->metaObject()->className());
        QVERIFY(ui->tabs->widget(3)->isAncestorOf(entry));
        QCOMPARE(entry->text(), QString::fromStdString(ui->client->Base));
    }

    // Tab and Backtab from the vote buttons (a release open) go round every control of the
    // wide arrangement, the story list included, and come back where they started.
    void tabReachesTheStoryList() {
        reload(*ui);
        QTRY_COMPARE(ui->rows.size(), std::size_t(1));
        ui->wideList->setFocus();
        QTest::keyClick(ui->wideList, Qt::Key_Down);
        QTRY_COMPARE(ui->currentID, std::int64_t(7));
        QPushButton* up = nullptr;
        for (auto* b : ui->tabs->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Up") && b->isVisible()) up = b;
        QVERIFY(up != nullptr);
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            up->setFocus(Qt::OtherFocusReason);
            QList<QWidget*> reached;
            for (int i = 0; i < 30 && (reached.isEmpty() || reached.last() != up); ++i) {
                QTest::keyClick(QApplication::focusWidget(), key);
                reached << QApplication::focusWidget();
            }
            QVERIFY2(reached.contains(ui->wideList), key == Qt::Key_Tab ? "Tab" : "Backtab");
            QCOMPARE(reached.last(), up);
            // In reading order: the list comes just before the vote bar going forward.
            if (key == Qt::Key_Tab) QCOMPARE(reached.at(reached.size() - 2), ui->wideList);
            for (QWidget* w : reached)
                QVERIFY2(w->isVisible(), w->metaObject()->className());
        }
    }
};

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
