// The screens against the scripted server: feed loads and selectors, the story view, the tape,
// votes, the assistant, Live TV, Company and Settings.
#include "base/preferences.h"
#include "base/tasks.h"
#include "core/vellmore_ui.h"
#include "support/test_server.h"
#include "ui_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;
using vellmore::app::testing::buttonNamed;

namespace {

// Two feed items that the tests address by position: ui->rows[0] is release 7 and ui->rows[1] is
// release 8. Item 7 carries only a summary, so a full text for it can come only from its own story
// request.
const char* const twoStories = R"({"items":[
  {"id":7,"Label":"Markets","Title":"Tallinn index rises","Summary":"Banks lead.","when":"09:05"},
  {"id":8,"Label":"Policy","Title":"Rates on hold","Summary":"No change.","when":"09:10","Body":"Full."}]})";

// Gives the first label, in findChildren order, whose text begins with the prefix, or null when
// none does. Callers check for null before they read the text.
QLabel* labelStartingWith(QWidget* root, const QString& prefix) {
    for (auto* l : root->findChildren<QLabel*>())
        if (l->text().startsWith(prefix)) return l;
    return nullptr;
}

// Lists the requests in the order the server holds them, each as method, blank, target. Because
// the method comes first, a test can look for "POST" at position 0, and back() is the latest
// request.
std::vector<std::string> targets(const test::TestServer& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        out.push_back(r.method + " " + r.target);
    return out;
}

} // namespace

// Drives the built window against a scripted local server and checks what the labels, lists and
// recorded requests show. For each test, init() sets up a server with feed and Live TV replies,
// the test adds or replaces replies, and build() shows the window. Showing it sends the Live TV
// request, while the feed rows come only after a reload. Replies arrive through the event loop, so
// immediate results are checked with QCOMPARE and later ones with the QTRY macros.
class ScreensTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

    void build(int width = 1100) {
        // The default width of 1100 gives the wide layout. Tests of the narrow one pass a width
        // below 720.
        buildWindow();
        QVERIFY(window->showAt(width, 800));
    }

    // Loads the feed and waits until it is on screen.
    void loadFeed() {
        // The reply is handled while QTRY_COMPARE runs the event loop, so the rows are filled only
        // once this helper returns.
        reload(*ui);
        QTRY_COMPARE(ui->rows.size(), std::size_t(2));
    }

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    void init() {
        serve(QStringLiteral("test.vellmore.screens"));
        // Replies are scripted by path alone. The query string the feed request adds does not keep
        // it from matching.
        server->on("GET", "/api/home-feed", test::TestServer::json(twoStories));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
    }

    void cleanup() {
        // The window goes first, while its server still exists, and ui is cleared because what it
        // referred to belonged to that window.
        window.reset();
        ui = nullptr;
        server.reset();
    }

    void selectorsReloadOnlyOnChange() {
        build();
        QVERIFY(server->waitForRequests(1, 10s)); // the Live TV request
        const auto boxes = ui->tabs->findChildren<QComboBox*>();
        // The indexes rest on the order in which the selectors are found: two in the narrow
        // header, market first, then those of the wide header. Adding or moving a selector shifts
        // them.
        QComboBox* narrowMarket = boxes[0];
        QComboBox* wideMarket = boxes[2];

        narrowMarket->setCurrentText(QStringLiteral("ee"));
        // Checked without waiting: the change itself sets the loading text, before any reply can
        // be handled.
        QCOMPARE(ui->status[0]->text(), QStringLiteral("Loading…"));
        QVERIFY(server->waitForRequests(2, 10s));
        QTRY_VERIFY(ui->status[1]->text().contains(QStringLiteral(" · ee · en · ")));
        // The chosen market appears in the query. With "global" the parameter is left out, as the
        // error text in failedLoadKeepsRows shows.
        QCOMPARE(targets(*server).back(), std::string("GET /api/home-feed?lang=en&market=ee&n=40"));

        // The other header still shows "global"; choosing the current value there does nothing.
        QCOMPARE(wideMarket->currentText(), QStringLiteral("global"));
        // Kept for comparison, since a reload would replace this text with "Loading…".
        const QString status = ui->status[0]->text();
        wideMarket->setCurrentText(QStringLiteral("ee"));
        QCOMPARE(ui->status[0]->text(), status);
        // Leaves time for an unwanted request to arrive. The count must stay at 2: one for Live TV
        // and one for the "ee" feed.
        QTest::qWait(100);
        QCOMPARE(server->requests().size(), std::size_t(2));
    }

    // Each header's selectors keep what was chosen in them: a choice in the narrow header
    // leaves the wide header's selector of the same kind as it was, and the other way round.
    void selectorsOfTheTwoHeadersAreIndependent_data() {
        QTest::addColumn<int>("kind"); // 0 market, 1 language
        // "first" is the value shown at the start, "second" and "third" the ones that one and two
        // presses of Down reach. The rows therefore depend on the order of the selectors' entries.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("third");
        QTest::newRow("market") << 0 << "global"
                                << "ee"
                                << "lv";
        QTest::newRow("language") << 1 << "en"
                                  << "et"
                                  << "fi";
    }

    void selectorsOfTheTwoHeadersAreIndependent() {
        QFETCH(int, kind);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, third);
        build(390);
        QVERIFY(server->waitForRequests(1, 10s)); // the Live TV request
        // setFocus takes effect only in the active window, so the window is made active before the
        // selectors are focused.
        QApplication::setActiveWindow(&window->widget);
        QComboBox* narrow = nullptr;
        QComboBox* wide = nullptr;
        for (QComboBox* box : ui->tabs->findChildren<QComboBox*>()) {
            // The kind is told by the number of entries, 8 for market and 6 for language, and the
            // header by whether wireNarrow contains the box. If an entry is added to a selector,
            // these numbers must follow, or both pointers stay null and the check below stops the
            // test.
            if (box->count() != (kind == 0 ? 8 : 6)) continue;
            (ui->wireNarrow->isAncestorOf(box) ? narrow : wide) = box;
        }
        QVERIFY(narrow != nullptr && wide != nullptr);
        // Reads the value the feed uses, which can differ from the text that either selector
        // shows.
        auto current = [&] { return QString::fromStdString(kind == 0 ? ui->market : ui->lang); };

        narrow->setFocus();
        QTest::keyClick(narrow, Qt::Key_Down);
        QCOMPARE(narrow->currentText(), second);
        QCOMPARE(current(), second);
        QCOMPARE(wide->currentText(), first);
        QVERIFY(server->waitForRequests(2, 10s));

        // Widened: the wide header still shows the first value. Its first step down reaches the
        // value already current (nothing happens), the next one a new value.
        QVERIFY(window->showAt(1100, 800));
        wide->setFocus();
        QTest::keyClick(wide, Qt::Key_Down);
        QCOMPARE(wide->currentText(), second);
        QTest::qWait(100);
        QCOMPARE(server->requests().size(), std::size_t(2));
        QTest::keyClick(wide, Qt::Key_Down);
        QCOMPARE(wide->currentText(), third);
        QCOMPARE(current(), third);
        QCOMPARE(narrow->currentText(), second);
        QVERIFY(server->waitForRequests(3, 10s));
    }

    void failedLoadKeepsRows() {
        build();
        loadFeed();
        // Replaces the reply set in init(), so the first load succeeds and only the second one
        // fails.
        server->on("GET", "/api/home-feed", test::TestServer::status(500));
        reload(*ui);
        const QString error =
            QStringLiteral("/api/home-feed?lang=en&n=40 500 Internal Server Error");
        QTRY_COMPARE(ui->status[0]->text(), error);
        QCOMPARE(ui->status[1]->text(), error);
        // The rows and the list model are checked separately, because a failed load must clear
        // neither of them.
        QCOMPARE(ui->rows.size(), std::size_t(2));
        QCOMPARE(ui->wideList->model()->rowCount(), 2);
    }

    void openShowsRowThenFullStory() {
        // This reply has a Body but no Summary, so the last paragraph tells which source is on
        // screen: "Banks lead." comes from the feed row, "The whole story." from this request.
        server->on(
            "GET", "/api/news/7",
            test::TestServer::json(R"({"id":7,"Label":"Markets","Title":"Tallinn index rises",
                                               "when":"09:05","Body":"The whole story."})"));
        build();
        loadFeed();
        // Puts a visible text in the notes so that the check below can tell that opening a story
        // clears them.
        ui->voteNotes.setText(QStringLiteral("old tally"));
        ui->wideList->setCurrentIndex(ui->wideList->model()->index(0, 0));
        QCOMPARE(ui->currentID, std::int64_t(7));
        QCOMPARE(ui->voteNotes[0]->text(), QString());
        // The row's own data is shown at once, without waiting for the story request. The full
        // text replaces the summary when the reply comes.
        QCOMPARE(ui->detail[0]->text(),
                 QStringLiteral("Markets\n\nTallinn index rises\n09:05\n\nBanks lead."));
        QTRY_COMPARE(ui->wideDetail()->text(),
                     QStringLiteral("Markets\n\nTallinn index rises\n09:05\n\nThe whole story."));
        QCOMPARE(ui->detail[0]->text(), ui->wideDetail()->text());
        QVERIFY(ui->story->isHidden()); // the wide list never switches the narrow pages
    }

    void narrowSelectionSwitchesToStoryPage_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("switches");
        QTest::newRow("narrow") << 600 << true;
        // The threshold itself counts as wide: at 720 the same call leaves the list page in place.
        QTest::newRow("at the threshold") << 720 << false;
    }

    void narrowSelectionSwitchesToStoryPage() {
        QFETCH(int, width);
        QFETCH(bool, switches);
        build(width);
        loadFeed();
        // The second argument marks the open as coming from the narrow list. Even so, the page
        // switches only when the window is narrow.
        open(*ui, true, ui->rows[1]);
        QCOMPARE(ui->story->isHidden(), !switches);
        QCOMPARE(narrowListPage(*ui)->isHidden(), switches);
    }

    void tapeShowsFirstHeadlineAndMovesOn() {
        build();
        loadFeed();
        QCOMPARE(ui->tape[0]->text(), QStringLiteral("Markets — Tallinn index rises"));
        QCOMPARE(ui->tape[1]->text(), ui->tape[0]->text());
        QVERIFY(ui->tapeOn);
        // Nothing is clicked here: the tape moves on by itself. The limit of 6 seconds is longer
        // than the 5 that QTRY_COMPARE allows by default.
        QTRY_COMPARE_WITH_TIMEOUT(ui->tape[0]->text(), QStringLiteral("Policy — Rates on hold"),
                                  6000);
    }

    void votesGoToTheOpenReleaseAndFillBothNotes() {
        // The notes show the server's counts and not a local sum: the test votes down, yet the
        // tally reads "Down 0" as in this reply. The "nudge" flag brings the closing words about
        // registering.
        server->on("POST", "/api/react",
                   test::TestServer::json(R"({"UP":3,"neutral":1,"down":0,"nudge":true})"));
        build();
        buttonNamed(ui->tabs, QStringLiteral("Up"))->click(); // nothing opened: nothing sent
        QTest::qWait(100);
        for (const auto& t : targets(*server))
            QVERIFY(t.rfind("POST", 0) != 0);

        loadFeed();
        open(*ui, false, ui->rows[1]);
        buttonNamed(ui->tabs, QStringLiteral("Down"))->click();
        const QString tally =
            QStringLiteral("Up 3 · Neutral 1 · Down 0 · Register free to keep your votes");
        QTRY_COMPARE(ui->voteNotes[0]->text(), tally);
        QCOMPARE(ui->voteNotes[1]->text(), tally);
        // Opening rows[1] makes release 8 the target of the vote, so the form body has to be
        // exactly "id=8&vote=down".
        bool sent = false;
        for (const auto& r : server->requests())
            if (r.target == "/api/react") sent = r.body == "id=8&vote=down";
        QVERIFY(sent);
    }

    void assistantStreamsThenCites() {
        // The 100 ms before the second piece lets the test see the partial answer. The citations
        // line ends in a single newline, without the blank line that closes the other events, and
        // must still be read at the end of the stream.
        server->on(
            "POST", "/api/chat",
            server->stream({{0ms, "data: {\"token\":\" Hel\"}\n\n"},
                            {100ms, "data: {\"token\":\"lo \"}\n\n"},
                            {0ms, "data: {\"citations\":[{\"n\":1,\"label\":\"Wire\","
                                  "\"title\":\"Banks\"},{\"n\":3,\"title\":\"Filing\"}]}\n"}}));
        build();
        askResearch(*ui, QStringLiteral("LHV?"));
        QCOMPARE(ui->researchLog->text(), QString());
        QTRY_COMPARE(ui->researchLog->text(), QStringLiteral(" Hel"));
        // Once the stream ends the answer is trimmed: " Hel" and "lo " become "Hello". Citations
        // keep the number sent in "n", so the second is 3 and not 2, and one without a label shows
        // only its title.
        QTRY_COMPARE(ui->researchLog->text(),
                     QStringLiteral("Hello\n\n1. Wire — Banks\n3. Filing"));

        askResearch(*ui, QStringLiteral("   "));
        QTRY_COMPARE(ui->researchLog->text(), QStringLiteral("ask something"));
    }

    void assistantShowsErrorsOnlyWithoutTokens() {
        // The blanks and the newline around the body check that the error text is trimmed before
        // it follows the status.
        server->on("POST", "/api/chat", test::TestServer::status(502, "  upstream down \n"));
        build();
        buttonNamed(ui->copilot, QStringLiteral("Ask"))->click(); // empty entry
        QTRY_COMPARE(ui->researchLog->text(), QStringLiteral("ask something"));
        ui->researchEntry->setText(QStringLiteral("Nokia"));
        buttonNamed(ui->copilot, QStringLiteral("Ask"))->click();
        QTRY_COMPARE(ui->researchLog->text(), QStringLiteral("chat 502 Bad Gateway upstream down"));
        // A failed question stays in the entry, so it can be sent again without typing.
        QCOMPARE(ui->researchEntry->text(), QStringLiteral("Nokia"));
    }

    void liveTVShowsNowAndNext() {
        build();
        // Tabs are reached by position: 1 is Live TV, 2 Company and 3 Settings. A change in the
        // tab order affects the tests below as well.
        QWidget* tab = ui->tabs->widget(1);
        // The scripted reply has no "next" field, which is why the following line shows its
        // standing text.
        QTRY_VERIFY(labelStartingWith(tab, QStringLiteral("Now: Markets live")) != nullptr);
        QVERIFY(labelStartingWith(tab, QStringLiteral("Next: Up next fills as clips are ready.")));

        // A failure replaces only the now line.
        server->on("GET", "/api/tv", test::TestServer::status(404));
        buttonNamed(tab, QStringLiteral("Refresh"))->click();
        QTRY_VERIFY(labelStartingWith(tab, QStringLiteral("/api/tv 404 Not Found")) != nullptr);
        QVERIFY(labelStartingWith(tab, QStringLiteral("Next: Up next fills as clips are ready.")));
    }

    void companyQuote() {
        // The path holds the bare symbol, so the blanks typed around it below must be gone before
        // the request is made. The empty name leaves the symbol alone as the heading.
        server->on("GET", "/api/company/NOKIA.HE",
                   test::TestServer::json(R"({"symbol":"NOKIA.HE","name":"","price":"3.41",
                                              "change":"+0.02","change_pct":"0.6%","pe":"14.2",
                                              "market_cap":"19.1B","revenue":"22.3B"})"));
        build();
        QWidget* tab = ui->tabs->widget(2);
        tab->findChild<QLineEdit*>()->setText(QStringLiteral("  NOKIA.HE "));
        buttonNamed(tab, QStringLiteral("Load"))->click();
        QVERIFY(labelStartingWith(tab, QStringLiteral("Loading…")) != nullptr);
        // The newline in the prefix matters: it matches only a heading made of the symbol and
        // nothing else.
        QTRY_VERIFY(labelStartingWith(tab, QStringLiteral("NOKIA.HE\n")) != nullptr);
        QCOMPARE(labelStartingWith(tab, QStringLiteral("NOKIA.HE\n"))->text(),
                 QStringLiteral("NOKIA.HE\nPrice 3.41 \nChange +0.02 (0.6%)\nP/E 14.2\n"
                                "Market cap 19.1B\nRevenue 22.3B TTM"));
    }

    void saveServerSwitchesClientAndStoresIt() {
        test::TestServer other;
        other.on("GET", "/api/home-feed", test::TestServer::json(twoStories));
        build();
        // Blanks surround the address and two slashes end it. The client and the preference must
        // get it without these, while the entry keeps the text as typed.
        ui->base->setText(QString::fromStdString("  " + other.url() + "// "));
        buttonNamed(ui->tabs->widget(3), QStringLiteral("Save server"))->click();
        QCOMPARE(ui->client->Base, other.url());
        QCOMPARE(prefs->read(baseUrlKey, QString()), QString::fromStdString(other.url()));
        QCOMPARE(ui->status[0]->text(), QStringLiteral("Loading…"));
        // Saving also reloads the feed, and that request must reach the new server.
        QVERIFY(other.waitForRequests(1, 10s));
        QCOMPARE(ui->base->text(), QString::fromStdString("  " + other.url() + "// "));

        // An empty entry means the default server, not an empty address.
        ui->base->clear();
        buttonNamed(ui->tabs->widget(3), QStringLiteral("Save server"))->click();
        QCOMPARE(ui->client->Base, std::string(defaultBaseURL));
    }

    void briefSubscription() {
        // The page behind the redirect says only "ok", so the message about the email cannot come
        // from its body. It has to come from the "s=bad" in the redirect's address.
        server->on("POST", "/brief/subscribe", test::TestServer::redirect("/brief?s=bad", 303));
        server->on("GET", "/brief", test::TestServer::status(200, "ok"));
        build();
        QWidget* tab = ui->tabs->widget(3);
        buttonNamed(tab, QStringLiteral("Get the 8:00 brief"))->click();
        QVERIFY(labelStartingWith(tab, QStringLiteral("Sending…")) != nullptr);
        QTRY_VERIFY(labelStartingWith(tab, QStringLiteral("enter a valid email")) != nullptr);
    }

    void passwordInServerURLIsNeverShown() {
        const std::string url = server->url();
        const std::string withUser =
            "http://ann:s3cret@" + url.substr(std::string("http://").size());
        // Written before build(), because the window takes its server address from the preference
        // when it is built.
        prefs->write(baseUrlKey, QString::fromStdString(withUser));
        build();
        const QString shown =
            QStringLiteral("Loading http://ann:xxxxx@") + QString::fromStdString(url.substr(7));
        // Only the password is masked. The user name and the rest of the address stay readable.
        QCOMPARE(ui->status[0]->text(), shown);
        QVERIFY(!ui->base->text().contains(QStringLiteral("s3cret")));
        // Saving the shown text unchanged keeps the real password in use.
        buttonNamed(ui->tabs->widget(3), QStringLiteral("Save server"))->click();
        QCOMPARE(ui->client->Base, withUser);
    }
};

// The class is defined in this source file, so its moc output is included here. Without it the
// test slots would have no meta-object code to be found through.
QTEST_MAIN(ScreensTest)
#include "tst_screens.moc"
