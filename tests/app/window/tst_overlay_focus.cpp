// The Vavavud overlay as a focus scope, driven with real key events: opening focuses the
// question, Tab stays inside, the covered wire is out of reach of keyboard and screen readers,
// Escape closes and the focus returns to the Vavavud button on show.
#include "base/preferences.h"
#include "core/vellmore_ui.h"
#include "support/test_server.h"
#include "ui_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;

namespace {

// The Vavavud button of the arrangement on show.
QPushButton* shownVavavudButton(const vellmoreUI& ui) {
    for (auto* b : ui.wire->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Vavavud") && b->isVisible()) return b;
    return nullptr;
}

} // namespace

class OverlayFocusTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    void init() {
        serve(QStringLiteral("test.vellmore.overlay"));
        server->on(
            "GET", "/api/home-feed",
            test::TestServer::json(R"({"items":[{"id":7,"Label":"Markets","Title":"Up"}]})"));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
    }

    void cleanup() {
        window.reset();
        server.reset();
    }

    void focusStaysInTheOverlay_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1100;
        QTest::newRow("narrow") << 390;
    }

    void focusStaysInTheOverlay() {
        QFETCH(int, width);
        buildWindow();
        QVERIFY(window->showAt(width, 800));
        QApplication::setActiveWindow(&window->widget);
        QTRY_VERIFY(window->widget.isActiveWindow());
        reload(*ui);
        QTRY_COMPARE(ui->rows.size(), std::size_t(1));

        QPushButton* vavavud = shownVavavudButton(*ui);
        QVERIFY(vavavud != nullptr);
        vavavud->setFocus();
        QTest::keyClick(vavavud, Qt::Key_Space);
        QTRY_VERIFY(ui->copilot->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->researchEntry));

        // Tab and Backtab cycle through the overlay's own controls, and reach each of them.
        const std::size_t requestsBefore = server->requests().size();
        QSet<QWidget*> reached;
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* at = QApplication::focusWidget();
            QVERIFY2(ui->copilot->isAncestorOf(at), at->metaObject()->className());
            reached.insert(at);
        }
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QVERIFY(ui->copilot->isAncestorOf(QApplication::focusWidget()));
        }
        QVERIFY(reached.contains(ui->researchEntry));
        QVERIFY(reached.contains(ui->researchLog));
        QCOMPARE(reached.size(), 4);                         // entry, Ask, Close, answer
        QCOMPARE(server->requests().size(), requestsBefore); // no covered list was touched

        // Screen readers see the covered wire as not on screen.
        for (QWidget* w : ui->wire->findChildren<QWidget*>()) {
            if (!(w->focusPolicy() & Qt::TabFocus)) continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            QVERIFY(iface != nullptr);
            QVERIFY2(iface->state().invisible, w->metaObject()->className());
        }

        // A running answer keeps streaming while the overlay is closed.
        server->on("POST", "/api/chat",
                   server->stream({{0ms, "data: {\"token\":\"Hi\"}\n\n"},
                                   {500ms, "data: {\"token\":\" there\"}\n\n"}}));
        QTest::keyClicks(ui->researchEntry, QStringLiteral("LHV?"));
        askResearch(*ui, ui->researchEntry->text());
        QTRY_COMPARE(ui->researchLog->text(), QStringLiteral("Hi"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(ui->copilot->isHidden());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(shownVavavudButton(*ui)));
        QCOMPARE(shownVavavudButton(*ui), vavavud);
        QTRY_COMPARE(ui->researchLog->text(), QStringLiteral("Hi there"));
    }
};

QTEST_MAIN(OverlayFocusTest)
#include "core/wire_state.h"
#include "tst_overlay_focus.moc"
#include "vavavud/vavavud_panel.h"
#include "wire/feed_load.h"
