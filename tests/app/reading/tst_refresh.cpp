// The wire refreshed on a timer (fired by the test) against the scripted server: one feed
// request per period and none while a load is under way; a refresh that reorders the rows
// leaves the open story, its scroll position, the selection and the list's place alone; new
// releases marked until opened or the next load; and with every choice off, a scripted session
// sends exactly the requests it always did.
#include "base/preferences.h"
#include "core/vellmore_ui.h"
#include "reading/reading.h"
#include "reading/reading_options.h"
#include "reading/tray.h"
#include "reading/wire_refresh.h"
#include "reading_fixture.h"
#include "ui_fixture.h"
#include "wire/seen_releases.h"
#include "wire/story_list.h"
#include "wire/story_model.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <numeric>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;
using namespace vellmore::app::testing;

namespace {

std::vector<int> range(int from, int to) {
    std::vector<int> ids(std::size_t(to - from + 1));
    std::iota(ids.begin(), ids.end(), from);
    return ids;
}

// The story text's scroll area in the arrangement on screen.
QScrollArea* storyScroll(QWidget* root) {
    for (auto* area : root->findChildren<QScrollArea*>())
        if (area->accessibleName() == QStringLiteral("Story text") && area->isVisible())
            return area;
    return nullptr;
}

int newsRequests(const test::TestServer& server) {
    int n = 0;
    for (const auto& r : server.requests())
        if (r.target.rfind("/api/news/", 0) == 0) ++n;
    return n;
}

qint64 idAt(const QListView* list, int row) {
    return list->model()->index(row, 0).data(StoryListModel::IdRole).toLongLong();
}

qint64 selectedId(const QListView* list) {
    const auto rows = list->selectionModel()->selectedIndexes();
    return rows.size() == 1 ? rows.first().data(StoryListModel::IdRole).toLongLong() : 0;
}

} // namespace

class RefreshTest : public QObject, protected ServedWindowTest {
    Q_OBJECT

    std::unique_ptr<ScriptedFeed> feed;
    ManualTimer* timer = nullptr;
    std::unique_ptr<QSignalSpy> answers; // the store's answers to the loads
    int storeNumber = 0;

    // The window with "Refresh the wire every" at `minutes`, its timer in the test's hand,
    // shown and loaded once as start-up loads it.
    void start(int minutes, int width, const std::vector<int>& ids) {
        ReadingOptions(*prefs).setRefreshMinutes(minutes);
        feed->set(ids);
        buildWindow();
        auto manual = std::make_unique<ManualTimer>();
        timer = manual.get();
        ui->refresher->setTimer(std::move(manual));
        answers = std::make_unique<QSignalSpy>(ui->seen, &SeenReleases::answered);
        QVERIFY(window->showAt(width, 740));
        reload(*ui);
        QTRY_COMPARE(ui->rows.size(), ids.size());
        QTRY_VERIFY(ui->refresher->loadsInFlight() == 0);
    }

    // Fires the timer and waits until the refresh has been applied.
    void refresh() {
        const int before = feedRequests(*server);
        QVERIFY(timer->fire());
        QTRY_COMPARE(feedRequests(*server), before + 1);
        QTRY_VERIFY(ui->refresher->loadsInFlight() == 0);
        QTest::qWait(50); // anything the refresh left queued
    }

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    void init() {
        // A preference store of its own for each test.
        serve(QStringLiteral("test.vellmore.refresh.%1").arg(++storeNumber));
        feed = std::make_unique<ScriptedFeed>(*server);
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
        for (int id = 1; id <= 43; ++id)
            server->on("GET", "/api/news/" + std::to_string(id),
                       test::TestServer::json(longStory()));
    }

    void cleanup() {
        answers.reset();
        window.reset();
        server.reset(); // before the feed its handler reads, which may still be answering
        feed.reset();
        ui = nullptr;
    }

    void onePerPeriodNoneInFlight() {
        start(2, 1100, range(1, 5));
        QCOMPARE(feedRequests(*server), 1);
        QCOMPARE(timer->armedFor.value_or(0ms), std::chrono::milliseconds(2min));

        for (int period = 1; period <= 3; ++period) {
            refresh();
            QCOMPARE(feedRequests(*server), 1 + period);
            QVERIFY(ui->status[1]->text().endsWith(QTime::currentTime().toString("HH:mm")) ||
                    ui->status[1]->text().contains(QStringLiteral(" · en · ")));
            QCOMPARE(timer->armedFor.value_or(0ms), std::chrono::milliseconds(2min));
        }

        // A refresh whose answer is held: nothing is armed, nothing more is sent.
        server->hold("/api/home-feed");
        QVERIFY(timer->fire());
        QVERIFY(server->waitForInFlight("/api/home-feed", 1, 10s));
        QCOMPARE(ui->status[1]->text(), QStringLiteral("Loading…"));
        QVERIFY(!timer->armedFor);
        QVERIFY(!timer->fire());
        QTest::qWait(100);
        QCOMPARE(feedRequests(*server), 5);
        server->release("/api/home-feed");
        QTRY_VERIFY(ui->refresher->loadsInFlight() == 0);
        QCOMPARE(timer->armedFor.value_or(0ms), std::chrono::milliseconds(2min));
        QCOMPARE(server->maxInFlight("/api/home-feed"), 1);

        // Every refresh is the same request as the load by hand.
        std::vector<std::string> targets;
        for (const auto& r : server->requests())
            if (r.target.rfind("/api/home-feed", 0) == 0) targets.push_back(r.target);
        QCOMPARE(targets.size(), std::size_t(5));
        for (const auto& target : targets)
            QCOMPARE(target, targets.front());

        // Turned off in Settings: nothing armed.
        ui->readingOptions->setRefreshMinutes(0);
        QVERIFY(!timer->armedFor);
    }

    // A failed refresh keeps the rows and says so in the status line.
    void failedRefreshKeepsRows() {
        start(5, 1100, range(1, 5));
        server->on("GET", "/api/home-feed", test::TestServer::status(503));
        refresh();
        QCOMPARE(ui->rows.size(), std::size_t(5));
        QVERIFY(ui->status[1]->text().contains(QStringLiteral("503")));
        QCOMPARE(timer->armedFor.value_or(0ms), std::chrono::milliseconds(5min));
    }

    void readerStaysPut_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("newOnTop");
        QTest::newRow("wide, rows below the view reordered") << 1100 << false;
        QTest::newRow("wide, new rows on top and rows reordered") << 1100 << true;
        QTest::newRow("narrow, new rows on top and rows reordered") << 600 << true;
    }
    void readerStaysPut() {
        QFETCH(int, width);
        QFETCH(bool, newOnTop);
        start(2, width, range(1, 40));
        const bool narrow = width < 720;
        QListView* list = narrow ? ui->narrowList : ui->wideList;

        // Scroll the list down a little, so that row 12 (index 11) is in view, and open it.
        list->verticalScrollBar()->setValue(list->visualRect(list->model()->index(8, 0)).top() +
                                            list->verticalScrollBar()->value() + 7);
        const QRect rowRect = list->visualRect(list->model()->index(11, 0));
        QVERIFY(list->viewport()->rect().contains(rowRect.center()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowRect.center());
        QCOMPARE(ui->currentID, std::int64_t(12));
        QTRY_VERIFY(ui->detail[narrow ? 0 : 1]->text().contains(QStringLiteral("A long story")));
        QScrollArea* story = storyScroll(&window->widget);
        QVERIFY(story != nullptr);
        QTRY_VERIFY(story->verticalScrollBar()->maximum() > 100);
        story->verticalScrollBar()->setValue(story->verticalScrollBar()->maximum() / 2);

        const int storyValue = story->verticalScrollBar()->value();
        const QString storyText = ui->detail[narrow ? 0 : 1]->text();
        const int newsBefore = newsRequests(*server);
        const auto listed = [&] { return list->indexAt(QPoint(1, 0)); };
        const qint64 topId = listed().data(StoryListModel::IdRole).toLongLong();
        const int topOffset = list->visualRect(listed()).top();
        const int listValue = list->verticalScrollBar()->value();

        // The next feed: rows below the view reversed; with newOnTop also three new releases
        // first and the open one moved.
        std::vector<int> next = range(1, 20);
        std::vector<int> below = range(21, 40);
        std::reverse(below.begin(), below.end());
        next.insert(next.end(), below.begin(), below.end());
        if (newOnTop) {
            next.erase(std::find(next.begin(), next.end(), 12));
            next.insert(next.begin() + 3, 12);
            next.insert(next.begin(), {41, 42, 43});
        }
        feed->set(next);
        refresh();
        QCOMPARE(ui->rows.front().ID, std::int64_t(next.front()));

        QCOMPARE(ui->currentID, std::int64_t(12));
        QCOMPARE(ui->detail[narrow ? 0 : 1]->text(), storyText);
        QVERIFY(story->isVisible());
        QCOMPARE(story->verticalScrollBar()->value(), storyValue);
        QCOMPARE(selectedId(list), qint64(12));
        const int nowNews = newsRequests(*server);
        QCOMPARE(nowNews, newsBefore); // nothing was opened again
        if (!narrow) {                 // the narrow list lies under the open story page
            QCOMPARE(listed().data(StoryListModel::IdRole).toLongLong(), topId);
            QCOMPARE(list->visualRect(listed()).top(), topOffset);
            if (!newOnTop) QCOMPARE(list->verticalScrollBar()->value(), listValue);
        }
    }

    // New marks from the store: only releases that no earlier load of this market and language
    // had, in both lists, heard by screen readers as "new"; gone once opened, and at the next
    // load. The first load of a market and language marks nothing.
    void newMarks() {
        start(2, 1100, range(1, 6));
        QSignalSpy& answered = *answers;
        QTRY_VERIFY(answered.size() > 0); // the first load: nothing to compare with
        QVERIFY(ui->state->newIds().empty());

        const auto marked = [this] {
            QList<qint64> ids;
            for (int row = 0; row < ui->wideList->model()->rowCount(); ++row)
                if (ui->wideList->model()->index(row, 0).data(StoryListModel::NewRole).toBool())
                    ids << idAt(ui->wideList, row);
            return ids;
        };
        answered.clear();
        feed->set({7, 1, 2, 8, 3, 4}); // 5 and 6 gone, 7 and 8 new
        refresh();
        QTRY_VERIFY(answered.size() > 0);
        QCOMPARE(marked(), (QList<qint64>{7, 8}));

        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(ui->wideList);
        QVERIFY(list != nullptr);
        QStringList heard;
        for (int i = 0; i < list->childCount(); ++i)
            if (list->child(i)->text(QAccessible::Description) == QStringLiteral("new"))
                heard << list->child(i)->text(QAccessible::Name).section('\n', 0, 0);
        QCOMPARE(heard, (QStringList{"Label 7", "Label 8"}));

        // Opened: no longer new.
        QTest::mouseClick(ui->wideList->viewport(), Qt::LeftButton, {},
                          ui->wideList->visualRect(ui->wideList->model()->index(0, 0)).center());
        QCOMPARE(ui->currentID, std::int64_t(7));
        QCOMPARE(marked(), (QList<qint64>{8}));

        // 5 came back: it was in an earlier load, so it is not new; nothing is.
        answered.clear();
        feed->set({5, 7, 8, 1});
        refresh();
        QTRY_VERIFY(answered.size() > 0);
        QCOMPARE(marked(), QList<qint64>{});

        // Another market's first load: nothing to compare with, nothing new.
        answered.clear();
        ui->state->setMarket("ee");
        feed->set({20, 21});
        reload(*ui);
        QTRY_VERIFY(answered.size() > 0);
        QCOMPARE(marked(), QList<qint64>{});
    }

    // Another market or language opens at its first row (the list scrolled to its end first);
    // a timer refresh of the same one keeps the reader's place.
    void newFeedOpensAtTheTop_data() {
        QTest::addColumn<QString>("selector");
        QTest::newRow("market") << QStringLiteral("Market");
        QTest::newRow("language") << QStringLiteral("Language");
    }
    void newFeedOpensAtTheTop() {
        QFETCH(QString, selector);
        start(2, 1100, range(1, 40));
        QListView* list = ui->wideList;
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);                     // laid out
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum()); // the end
        refresh();
        QVERIFY(list->verticalScrollBar()->value() > 0); // the same feed: the place is kept

        QComboBox* box = nullptr;
        for (auto* b : window->widget.findChildren<QComboBox*>())
            if (b->accessibleName() == selector && b->isVisible()) box = b;
        QVERIFY(box != nullptr);
        const int before = feedRequests(*server);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down); // the next market or language
        QTRY_COMPARE(feedRequests(*server), before + 1);
        QTRY_VERIFY(ui->refresher->loadsInFlight() == 0);
        QTRY_COMPARE(list->verticalScrollBar()->value(), 0);
        QCOMPARE(list->indexAt(QPoint(1, 1)).row(), 0);
    }

    // With the list at its top, a refresh's new releases show at the top, not above the view;
    // their marks stay through later loads until they have been on screen.
    void newReleasesShowAndKeepTheirMarks() {
        start(2, 1100, range(1, 40));
        QListView* list = ui->wideList;
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0); // more rows than the view shows
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        QSignalSpy& answered = *answers;
        const auto marked = [this](qint64 id) {
            const QModelIndexList found = ui->rowsModel->match(
                ui->rowsModel->index(0, 0), StoryListModel::IdRole, id, 1, Qt::MatchExactly);
            return !found.isEmpty() && found.first().data(StoryListModel::NewRole).toBool();
        };

        answered.clear();
        std::vector<int> next = range(1, 40);
        next.insert(next.begin(), {41, 42});
        feed->set(next);
        refresh();
        QTRY_VERIFY(answered.size() > 0);
        QVERIFY(marked(41) && marked(42));
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        QCOMPARE(idAt(list, list->indexAt(QPoint(1, 1)).row()), qint64(41));

        // Hidden (in the tray, say) when the next release comes: it stays marked through the
        // loads that follow, while the ones already seen lose their marks.
        QTest::qWait(50);
        window->widget.hide();
        answered.clear();
        next.insert(next.begin(), 43);
        feed->set(next);
        refresh();
        QTRY_VERIFY(answered.size() > 0);
        QVERIFY(marked(43));
        answered.clear();
        refresh();
        QTRY_VERIFY(answered.size() > 0);
        QVERIFY(marked(43));
        QVERIFY(!marked(41) && !marked(42));

        // Back on screen: seen, so the next load drops its mark.
        QVERIFY(window->showAt(1100, 740));
        QTest::qWait(50);
        answered.clear();
        refresh();
        QTRY_VERIFY(answered.size() > 0);
        QVERIFY(!marked(43));
    }

    // With every choice off, a scripted session sends exactly what it sent before the reading
    // choices existed: nothing on a timer, no notice, no tray.
    void everyChoiceOffSameRequests() {
        feed->set(range(1, 3));
        buildWindow();
        auto manual = std::make_unique<ManualTimer>();
        timer = manual.get();
        ui->refresher->setTimer(std::move(manual));
        QVERIFY(window->showAt(1100, 740));
        QApplication::setActiveWindow(&window->widget);
        reload(*ui); // as start-up does
        QTRY_COMPARE(ui->rows.size(), std::size_t(3));
        QTRY_VERIFY(ui->refresher->loadsInFlight() == 0);

        // Market "ee" with the keyboard in the wide header's selector.
        QComboBox* market = nullptr;
        for (auto* box : window->widget.findChildren<QComboBox*>())
            if (box->accessibleName() == QStringLiteral("Market") && box->isVisible()) market = box;
        QVERIFY(market != nullptr);
        market->setFocus();
        QTest::keyClick(market, Qt::Key_Down);
        QTRY_VERIFY(ui->refresher->loadsInFlight() == 0);
        QTest::mouseClick(ui->wideList->viewport(), Qt::LeftButton, {},
                          ui->wideList->visualRect(ui->wideList->model()->index(0, 0)).center());
        QVERIFY(server->waitForRequests(4, 10s)); // the story, before F5
        QTest::keyClick(ui->wideList, Qt::Key_F5);
        QTRY_VERIFY(ui->refresher->loadsInFlight() == 0);
        for (Qt::Key key : {Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_1})
            QTest::keyClick(ui->tabs, key, Qt::ControlModifier);
        QTest::qWait(500);

        QVERIFY(!timer->armedFor);
        QVERIFY(ui->notifier == nullptr);
        QVERIFY(ui->tray->icon() == nullptr);
        QVERIFY(!ui->tray->closesToTray());
        std::vector<std::string> sent;
        for (const auto& r : server->requests())
            sent.push_back(r.method + " " + r.target);
        // The TV request and the first load run at once: their order is not fixed.
        std::sort(sent.begin(), sent.begin() + 2);
        const std::vector<std::string> expected = {
            "GET /api/home-feed?lang=en&n=40",           "GET /api/tv",
            "GET /api/home-feed?lang=en&market=ee&n=40", "GET /api/news/1",
            "GET /api/home-feed?lang=en&market=ee&n=40",
        };
        QString log;
        for (const auto& line : sent)
            log += QString::fromStdString(line) + QLatin1Char('\n');
        QVERIFY2(sent == expected, qPrintable(log));
    }
};

QTEST_MAIN(RefreshTest)
#include "core/wire_state.h"
#include "tst_refresh.moc"
