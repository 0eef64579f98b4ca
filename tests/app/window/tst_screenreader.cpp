// What a screen reader gets: the selectors' labels and values, and one alert per finished or
// failed feed load, none per tape tick; what is announced for each result that arrives; the
// kinds and texts that decide what a reader says on focus. (Offscreen there is no
// accessibility bridge, so alerts are seen through the announcement observer and the text
// announced last.)
#include "base/announce.h"
#include "base/preferences.h"
#include "company/company_tab.h"
#include "core/vellmore_ui.h"
#include "live_tv/live_tv.h"
#include "support/test_server.h"
#include "ui_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;

namespace {

struct Alert {
    QWidget* source;
    QString name; // what the reader hears: the source's accessible name
};
std::vector<Alert> alerts;

const char* const twoStories = R"({"items":[
  {"id":7,"Label":"Markets","Title":"Tallinn index rises"},
  {"id":8,"Label":"Policy","Title":"Rates on hold"}]})";

const char* const nokia = R"({"symbol":"NOKIA.HE","name":"Nokia Oyj","price":"3.41",
  "currency":"EUR","change":"+0.02","change_pct":"0.6%","pe":"14.2","market_cap":"19.1B",
  "revenue":"22.3B"})";

const std::string answer = "data: {\"token\":\"Banks held up.\"}\n\n"
                           "data: {\"citations\":[{\"n\":1,\"label\":\"Wire\",\"title\":"
                           "\"Banks\"},{\"n\":2,\"label\":\"Desk\",\"title\":\"Rates\"}]}\n\n";

// The widgets Tab reaches from `from`, in order, until it leaves `within`.
QList<QWidget*> tabWalk(QWidget* from, QWidget* within) {
    QList<QWidget*> seen;
    from->setFocus(Qt::TabFocusReason);
    while (seen.size() < 40) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || !within->isAncestorOf(now) || seen.contains(now)) break;
        seen << now;
    }
    return seen;
}

} // namespace

class ScreenReaderTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(settings.isValid());
        observeAnnouncements([](QWidget* source) {
            alerts.push_back(
                {source, QAccessible::queryAccessibleInterface(source)->text(QAccessible::Name)});
        });
        serve(QStringLiteral("test.vellmore.reader"));
        server->on("GET", "/api/home-feed", test::TestServer::json(twoStories));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
        server->on("GET", "/api/news/7", test::TestServer::json(R"({"id":7,"Body":"Up 2%."})"));
        server->on("GET", "/api/company/NOKIA.HE", test::TestServer::json(nokia));
        server->on("POST", "/api/react", test::TestServer::json(R"({"up":4,"down":1})"));
        server->on("POST", "/api/chat", server->stream({{0ms, answer}}));
        buildWindow();
        QVERIFY(window->showAt(1100, 800));
        QApplication::setActiveWindow(&window->widget);
        QVERIFY(QTest::qWaitForWindowActive(&window->widget));
    }

    void cleanupTestCase() {
        window.reset();
        server.reset();
    }

    void selectorsAreNamedWithTheirValue() {
        const auto boxes = ui->tabs->findChildren<QComboBox*>();
        QCOMPARE(boxes.size(), 4);
        const QString names[] = {QStringLiteral("Market"), QStringLiteral("Language")};
        const QString values[] = {QStringLiteral("global"), QStringLiteral("en")};
        for (int i = 0; i < 4; ++i) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(boxes[i]);
            QVERIFY(face != nullptr);
            QCOMPARE(face->role(), QAccessible::ComboBox);
            QCOMPARE(face->text(QAccessible::Value), values[i % 2]);
            const auto labels = face->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels[0].first->text(QAccessible::Name), names[i % 2]);
            QCOMPARE(boxes[i]->accessibleName(), names[i % 2]); // the name where it is used
        }
    }

    void loadOutcomesAreAnnouncedOnce() {
        alerts.clear();
        reload(*ui);
        QTRY_COMPARE(alerts.size(), std::size_t(1));
        QCOMPARE(alerts[0].source, ui->status[1]); // the wide arrangement is on screen
        QCOMPARE(alerts[0].name, ui->status[1]->text());
        QVERIFY(alerts[0].name.contains(QStringLiteral(" · global · en · ")));

        server->on("GET", "/api/home-feed", test::TestServer::status(503));
        reload(*ui);
        QTRY_COMPARE(alerts.size(), std::size_t(2));
        QCOMPARE(alerts[1].name,
                 QStringLiteral("/api/home-feed?lang=en&n=40 503 Service Unavailable"));

        // The tape moves on every 4 seconds without a word.
        const QString headline = ui->tape[0]->text();
        QTRY_VERIFY_WITH_TIMEOUT(ui->tape[0]->text() != headline, 6000);
        QCOMPARE(alerts.size(), std::size_t(2));
    }

  private slots:
    // Each result is told in a few words, wherever the keyboard is.
    void arrivalsAreAnnouncedBriefly() {
        server->on("GET", "/api/home-feed", test::TestServer::json(twoStories));
        reload(*ui);
        QTRY_COMPARE(lastAnnouncement(ui->tabs), QStringLiteral("Loaded 2 releases, global, en"));

        // A vote's tally.
        QTest::keyClick(ui->wideList, Qt::Key_Down);
        QTRY_COMPARE(ui->currentID, std::int64_t(7));
        QPushButton* up = testing::buttonNamed(ui->tabs->widget(0), QStringLiteral("Up"));
        QVERIFY(up != nullptr);
        up->setFocus();
        QTest::keyClick(up, Qt::Key_Space);
        QTRY_COMPARE(lastAnnouncement(ui->tabs), ui->voteNotes[1]->text());
        QVERIFY(!ui->voteNotes[1]->text().isEmpty());

        // A quote: the company and its price, not the six lines the label shows.
        ui->tabs->setCurrentIndex(2);
        auto* company = qobject_cast<CompanyTab*>(ui->tabs->widget(2));
        auto* entry = company->findChild<QLineEdit*>();
        entry->setFocus();
        QTest::keyClicks(entry, QStringLiteral("NOKIA.HE"));
        QPushButton* load = testing::buttonNamed(company, QStringLiteral("Load"));
        load->setFocus();
        QTest::keyClick(load, Qt::Key_Space);
        QTRY_COMPARE(lastAnnouncement(ui->tabs), QStringLiteral("Nokia Oyj, price 3.41 EUR"));

        // The answer: once as it starts, once as it ends, then Copy answer's confirmation.
        ui->tabs->setCurrentIndex(0);
        QStringList told;
        observeAnnouncements([&told](QWidget* source) { told << lastAnnouncement(source); });
        showCopilot(*ui, true);
        askResearch(*ui, QStringLiteral("Banks?"));
        QTRY_COMPARE(ui->researchLog->accessibleDescription(), QStringLiteral("answer finished"));
        QCOMPARE(told, (QStringList{QStringLiteral("Answering…"),
                                    QStringLiteral("Answer finished, 2 citations")}));
        ui->researchEntry->setFocus();
        QTest::keyClick(ui->researchEntry, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(lastAnnouncement(ui->tabs), QStringLiteral("Answer copied"));
        QCOMPARE(QApplication::clipboard()->text().left(13), QStringLiteral("Banks held up"));
        showCopilot(*ui, false);
        observeAnnouncements([](QWidget* source) {
            alerts.push_back(
                {source, QAccessible::queryAccessibleInterface(source)->text(QAccessible::Name)});
        });
    }

    // A drop-down's value is text a reader can read (Orca reads a drop-down's value from its
    // text), and a value chosen with the keys is announced.
    void selectorsReadTheirValue() {
        QComboBox* box = nullptr; // the Market selector on screen
        for (QComboBox* b : ui->tabs->widget(0)->findChildren<QComboBox*>())
            if (b->isVisible() && b->accessibleName() == QStringLiteral("Market")) box = b;
        QVERIFY(box != nullptr);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
        QAccessibleTextInterface* text = face->textInterface();
        QVERIFY(text != nullptr);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("global"));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(lastAnnouncement(box), QStringLiteral("ee"));
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("ee"));
        QTRY_COMPARE(lastAnnouncement(box), QStringLiteral("Loaded 2 releases, ee, en"));
    }

    // Stacks of pages are plain containers: a reader names a "layered pane" on every entry.
    void noLayeredPanes() {
        const auto stacks = window->widget.findChildren<QStackedWidget*>();
        QVERIFY(!stacks.isEmpty());
        for (QStackedWidget* stack : stacks)
            QCOMPARE(QAccessible::queryAccessibleInterface(stack)->role(), QAccessible::Grouping);
        QCOMPARE(ui->narrowList->accessibleName(), ui->wideList->accessibleName());
        QCOMPARE(ui->wideList->accessibleName(), QStringLiteral("Releases"));
    }

    // The story's text is what the story text area says on focus.
    void storyTextIsItsDescription() {
        QTest::keyClick(ui->wideList, Qt::Key_Down);
        QTRY_VERIFY(!ui->detail[1]->text().isEmpty());
        auto* area = qobject_cast<QScrollArea*>(ui->detail[1]->parentWidget()->parentWidget());
        QVERIFY(area != nullptr);
        QCOMPARE(QAccessible::queryAccessibleInterface(area)->text(QAccessible::Description),
                 ui->detail[1]->text());
    }

    // Now and next, and the quote, are in the Tab order.
    void resultsAreReachedByTab() {
        ui->tabs->setCurrentIndex(1);
        QWidget* tv = ui->tabs->widget(1);
        const auto lines = tv->findChildren<QLabel*>();
        const QList<QWidget*> walk = tabWalk(ui->tabs->findChild<QTabBar*>(), tv);
        int reached = 0;
        for (QLabel* line : lines)
            if (line->text().startsWith(QStringLiteral("Now")) ||
                line->text().startsWith(QStringLiteral("Next")))
                reached += walk.contains(line) ? 1 : 0;
        QCOMPARE(reached, 2);

        ui->tabs->setCurrentIndex(2);
        QWidget* company = ui->tabs->widget(2);
        QLabel* quote = nullptr;
        for (QLabel* l : company->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("Nokia Oyj"))) quote = l;
        QVERIFY(quote != nullptr);
        QVERIFY(tabWalk(company->findChild<QLineEdit*>(), company).contains(quote));
    }
};

QTEST_MAIN(ScreenReaderTest)
#include "tst_screenreader.moc"
