// Citations that open their story: under an answer, the citations that name a story the store
// keeps become links, reached with Tab and the arrows, opened with Enter, Return or Space, and
// heard by screen readers as links named by their text; the others stay plain text. The same
// for a saved answer shown from the history, with the server down.
#include "base/app_store.h"
#include "core/vellmore_ui.h"
#include "store/store.h"
#include "theme/theme.h"
#include "ui_fixture.h"
#include "vavavud/answer_view.h"
#include "vavavud/citation_links.h"
#include "vavavud/history_pane.h"
#include "vavavud/vavavud_panel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;

namespace {

const std::string feed =
    R"({"items":[{"id":101,"Label":"Markets","Title":"Nokia raises its outlook",)"
    R"("Summary":"Nokia sees higher sales.","when":"09:00"},)"
    R"({"id":102,"Label":"Ports","Title":"<b>Harbour</b> cranes sold",)"
    R"("Summary":"Cranes <i>sold</i> at last.","when":"09:10"}]})";

// An answer citing both kept stories (one by label and title, one by title alone) and one the
// store does not have.
const std::string answer =
    "data: {\"token\":\"Nokia is up.\"}\n\n"
    "data: {\"citations\":[{\"n\":1,\"label\":\"Markets\",\"title\":\"Nokia raises its outlook\"},"
    "{\"n\":2,\"label\":\"Wire\",\"title\":\"Not kept anywhere\"},"
    "{\"n\":3,\"title\":\"<b>Harbour</b> cranes sold\"}]}\n\n";

} // namespace

class CitationsTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> data;

    VavavudPanel* panel() const { return qobject_cast<VavavudPanel*>(ui->copilot); }
    CitationLinks* citations() const { return panel()->citations(); }

    // The window at `width`, its store open and the feed saved in it, the Vavavud shown.
    void build(int width) {
        buildWindow();
        QVERIFY(window->showAt(width, 800));
        QApplication::setActiveWindow(&window->widget);
        QTRY_VERIFY(ui->appStore->store() != nullptr);
        if (server) reload(*ui); // saved (and kept) once loaded; offline it stays as it was
        const std::string key = store::serverKey(prefs->read(baseUrlKey, {}).toStdString());
        QTRY_VERIFY(ui->appStore->store()->story(key, 102).has_value());
        showCopilot(*ui, true);
    }

    void askWithKeys(const QString& question) {
        ui->researchEntry->setFocus();
        QTest::keyClicks(ui->researchEntry, question);
        QTest::keyClick(ui->researchEntry, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    }

    QStringList linkTexts() const {
        QStringList out;
        for (CitationLink* link : citations()->links())
            out << link->text();
        return out;
    }

  private slots:
    void initTestCase() {
        QVERIFY(settings.isValid());
        installTheme(*qApp, inkTheme());
    }

    void init() {
        data = std::make_unique<QTemporaryDir>();
        QVERIFY(data->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(data->path()));
        serve(QStringLiteral("test.vellmore.citations"));
        server->on("GET", "/api/home-feed", test::TestServer::json(feed));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
        server->on("POST", "/api/chat", server->stream({{0ms, answer}}));
    }

    void cleanup() {
        window.reset();
        ui = nullptr;
        server.reset();
        data.reset();
    }

    void citationLinesOfAnAnswer() {
        const auto lines = citationLines(QStringLiteral(
            "1. Not a citation: the answer's own list\n2. neither\n\n1. A — B\n2. C\n\n"
            "(cut off: timeout)"));
        QCOMPARE(lines.size(), std::size_t(2));
        QCOMPARE(lines[0].line, QStringLiteral("1. A — B"));
        QCOMPARE(lines[0].text, QStringLiteral("A — B"));
        QCOMPARE(lines[1].text, QStringLiteral("C"));
        QVERIFY(citationLines(QStringLiteral("Just text.")).empty());
        // A giant citation shows (and is named by) its start only.
        const QString giant = QStringLiteral("1. ") + QString(200000, QLatin1Char('x'));
        QCOMPARE(citationLinkText(giant).size(), citationShownChars);
        QVERIFY(citationLinkText(giant).endsWith(QChar(0x2026)));
        QCOMPARE(citationLinkText(QStringLiteral("1. Short")), QStringLiteral("1. Short"));
        QVERIFY(citationLines(QStringLiteral("Text\n\n3.  \n4.x")).empty());
    }

    // A streamed answer: the kept stories' citations are links, and Enter opens the first.
    void answerCitationsOpenTheirStories() {
        build(1100);
        askWithKeys(QStringLiteral("How is Nokia doing?"));
        QTRY_COMPARE(citations()->links().size(), std::size_t(2));
        QVERIFY(citations()->isVisible());
        QCOMPARE(linkTexts(), (QStringList{QStringLiteral("1. Markets — Nokia raises its outlook"),
                                           QStringLiteral("3. <b>Harbour</b> cranes sold")}));
        // The uncited one stays in the answer's plain text only.
        QVERIFY(ui->researchLog->text().contains(QStringLiteral("2. Wire — Not kept anywhere")));

        // What a screen reader hears: a link, named by the citation as written, to press.
        CitationLink* second = citations()->links()[1];
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(second);
        QVERIFY(heard != nullptr);
        QCOMPARE(heard->role(), QAccessible::Link);
        QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("3. <b>Harbour</b> cranes sold"));
        QVERIFY(heard->state().focusable);
        QVERIFY(heard->actionInterface() != nullptr);
        QVERIFY(heard->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));

        // Tab from the answer reaches the links; the arrows move between them.
        ui->researchLog->setFocus();
        QTest::keyClick(ui->researchLog, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), citations()->links()[0]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), second);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), citations()->links()[0]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!ui->copilot->isVisible());
        QTRY_COMPARE(ui->currentID, std::int64_t(101));
        QCOMPARE(ui->tabs->currentIndex(), 0);
        QVERIFY(ui->wideDetail()->text().contains(QStringLiteral("Nokia raises its outlook")));

        // A new question takes the links away with the answer they were for.
        showCopilot(*ui, true);
        server->on("POST", "/api/chat",
                   server->stream({{0ms, std::string("data: {\"token\":\"No sources.\"}\n\n")}}));
        ui->researchEntry->clear();
        askWithKeys(QStringLiteral("Anything else?"));
        QTRY_COMPARE(ui->researchLog->text(), QStringLiteral("No sources."));
        QVERIFY(citations()->links().empty());
        QVERIFY(!citations()->isVisible());
    }

    // A saved answer shown from the history, on a narrow window with the server down: its
    // links open the kept story with its saved text.
    void savedAnswerCitationsOpenOffline() {
        build(1100);
        askWithKeys(QStringLiteral("How is Nokia doing?"));
        QTRY_COMPARE(citations()->links().size(), std::size_t(2));
        window.reset();
        ui = nullptr;

        build(390);
        HistoryPane* history = panel()->history();
        QTRY_COMPARE(history->model()->rowCount(), 1);
        server.reset(); // the server is down from here on
        QTest::mouseClick(panel()->historyButton(), Qt::LeftButton);
        QListView* list = history->list();
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE(citations()->links().size(), std::size_t(2));
        for (CitationLink* link : citations()->links())
            QVERIFY(link->width() <= panel()->width()); // wrapped, never wider than the panel

        ui->researchLog->setFocus();
        QTest::keyClick(ui->researchLog, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), citations()->links()[1]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_COMPARE(ui->currentID, std::int64_t(102));
        QTRY_VERIFY(!ui->copilot->isVisible());
        // The narrow story page, with the story's saved text, shown as plain text.
        QTRY_VERIFY(ui->story->isVisible());
        QVERIFY(ui->detail[0]->text().contains(QStringLiteral("<b>Harbour</b> cranes sold")));
        QCOMPARE(ui->detail[0]->textFormat(), Qt::PlainText);
    }
};

QTEST_MAIN(CitationsTest)
#include "tst_citations.moc"
