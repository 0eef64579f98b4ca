// Finding and keeping stories, as a person meets it: a stored story opened in the wire's story
// view from elsewhere in the window (offline too).
#include "base/app_store.h"
#include "base/preferences.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "store/store.h"
#include "support/test_server.h"
#include "ui_fixture.h"
#include "wire/stored_story.h"

#include <QApplication>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace vellmore;
using namespace vellmore::app;

namespace {

const char* const threeStories = R"({"items":[
  {"id":7,"Label":"Markets","Title":"Tallinn index rises","Summary":"Banks lead.","when":"09:05"},
  {"id":8,"Label":"Policy","Title":"Rates on hold","Summary":"No change.","when":"09:10"},
  {"id":9,"Label":"Energy","Title":"Wind output record","Summary":"Gusts.","when":"09:20"}]})";

} // namespace

class SearchTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> data;

    void open(int width) {
        buildWindow();
        QVERIFY(window->showAt(width, 700));
        QApplication::setActiveWindow(&window->widget);
        QTRY_VERIFY_WITH_TIMEOUT(ui->appStore->isOpen(), 10000);
        QVERIFY(ui->appStore->available());
    }

    void load() {
        const auto before = server->requests().size();
        reload(*ui);
        QTRY_VERIFY(server->requests().size() > before);
        QTRY_VERIFY_WITH_TIMEOUT(ui->status.text() != QStringLiteral("Loading…"), 10000);
    }

    std::string serverKey() const { return store::serverKey(ui->client->Base); }

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    void init() {
        data = std::make_unique<QTemporaryDir>();
        QVERIFY(data->isValid());
        qputenv("XDG_DATA_HOME", data->path().toUtf8());
        serve(QStringLiteral("test.vellmore.search"));
        server->on("GET", "/api/home-feed", test::TestServer::json(threeStories));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
    }

    void cleanup() {
        window.reset();
        ui = nullptr;
        server.reset();
        data.reset();
    }

    // A stored story opened by id while the server is down: the Wire tab comes forward with
    // the overlay closed, the story is the current release and shows its saved full text at
    // once; on a narrow window on the story page, with the keyboard there. An id the store does
    // not hold opens nothing.
    void storedStoryOpensOffline_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 390;
        QTest::newRow("wide") << 1100;
    }
    void storedStoryOpensOffline() {
        QFETCH(int, width);
        open(width);
        load();
        Story kept{42,
                   "Harbour cranes sold",
                   "Ports",
                   "A short summary.",
                   "Wire",
                   "08:00",
                   "The whole saved text of the harbour story."};
        ui->appStore->store()->saveStory(serverKey(), kept, ui->appStore->store()->now());
        ui->appStore->store()->flush();
        server->on("GET", "/api/news/42", test::TestServer::status(503));

        ui->tabs->setCurrentIndex(2);
        std::optional<bool> found;
        openStoredStory(*ui, 42, [&](bool f) { found = f; });
        QTRY_VERIFY(found.has_value());
        QVERIFY(*found);
        QCOMPARE(ui->tabs->currentIndex(), 0);
        QCOMPARE(ui->currentID, std::int64_t(42));
        QVERIFY(ui->detail.text().contains(QStringLiteral("The whole saved text")));
        QVERIFY(ui->copilot->isHidden());
        if (width < 720) {
            QVERIFY(ui->story->isVisible());
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("backToWire"));
        } else {
            QVERIFY(qobject_cast<QScrollArea*>(QApplication::focusWidget()) != nullptr);
            QVERIFY(ui->wideDetail()->isVisible());
        }
        // The failed fetch answers with the row itself: the saved text stays.
        QTest::qWait(200);
        QVERIFY(ui->detail.text().contains(QStringLiteral("The whole saved text")));

        found.reset();
        openStoredStory(*ui, 4242, [&](bool f) { found = f; });
        QTRY_VERIFY(found.has_value());
        QVERIFY(!*found);
        QCOMPARE(ui->currentID, std::int64_t(42));
    }
};

QTEST_MAIN(SearchTest)
#include "tst_search.moc"
