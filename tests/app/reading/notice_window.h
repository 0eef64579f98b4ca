// The window of the notice tests: refreshing on a timer the test fires, against a feed the
// test scripts, with its first load saved in its store.
#pragma once

#include "company/watchlist.h"
#include "core/vellmore_ui.h"
#include "reading/reading_options.h"
#include "reading_fixture.h"
#include "ui_fixture.h"
#include "wire/seen_releases.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace vellmore::app::testing {

class NoticeWindowTest : public ServedWindowTest {
  protected:
    // The window under a preference store of its own (`name` and a number), refreshing every 2
    // minutes on the test's timer, with the reading options `choose` sets; shown once its
    // first load (ids 1 to 5) is saved and its watchlist read from its store.
    void startWindow(const QString& name, const std::function<void(ReadingOptions&)>& choose) {
        serve(QStringLiteral("%1.%2").arg(name).arg(++storeNumber));
        feed = std::make_unique<ScriptedFeed>(*server);
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Live"})"));
        for (int id = 1; id <= 20; ++id)
            server->on("GET", "/api/news/" + std::to_string(id),
                       test::TestServer::json(longStory()));
        {
            ReadingOptions options(*prefs);
            options.setRefreshMinutes(2);
            choose(options);
        }
        feed->set({1, 2, 3, 4, 5});
        buildWindow();
        auto manual = std::make_unique<ManualTimer>();
        timer = manual.get();
        ui->refresher->setTimer(std::move(manual));
        answers = std::make_unique<QSignalSpy>(ui->seen, &SeenReleases::answered);
        QSignalSpy listRead(ui->watchlist, &Watchlist::loaded);

        QVERIFY(window->showAt(1100, 740));
        reload(*ui);
        QTRY_VERIFY(answers->size() == 1);
        QTRY_VERIFY(listRead.size() >= 1);
    }

    // A refresh with this feed, until the store has answered for it.
    void refreshWith(const std::vector<int>& ids) {
        feed->set(ids);
        const int before = int(answers->size());
        QVERIFY(timer->fire());
        QTRY_VERIFY(answers->size() > before);
    }

    void stopWindow() {
        answers.reset();
        window.reset();
        server.reset(); // before the feed its handler reads, which may still be answering
        feed.reset();
        ui = nullptr;
    }

    std::unique_ptr<ScriptedFeed> feed;
    ManualTimer* timer = nullptr;
    std::unique_ptr<QSignalSpy> answers;
    int storeNumber = 0;
};

} // namespace vellmore::app::testing
