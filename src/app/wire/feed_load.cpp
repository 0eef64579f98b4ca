// The feed load: the wire's rows for the current market and language, and the status line.
// A load started by the refresh timer is the same load, and it keeps the reader where they are:
// the open story, the selected row and each list's place.
#include "base/announce.h"
#include "base/client_text.h"
#include "base/tasks.h"
#include "base/ui_do.h"
#include "company/watch_marks.h"
#include "company/watchlist.h"
#include "company/watchlist_model.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "wire/offline_wire.h"
#include "wire/seen_releases.h"
#include "wire/story_list.h"
#include "wire/tape.h"

#include <QLabel>
#include <QListView>
#include <QTabWidget>
#include <QTime>

#include <array>
#include <chrono>
#include <vector>

namespace vellmore::app {

namespace {
constexpr std::int64_t storiesPerLoad = 40;
}

void loadWire(vellmoreUI& ui, bool refresh) {
    WireState* state = ui.state.get();
    state->setStatus(QStringLiteral("Loading…"));
    auto client = ui.client;
    const std::string market = ui.market;
    const std::string lang = ui.lang;
    vellmoreUI* record = &ui;
    std::vector<WatchedCompany> watched;
    if (ui.watchlist != nullptr) watched = ui.watchlist->model()->companies();
    state->beginLoad(refresh);
    QObject* context = ui.tabs; // the results are meant for the window
    startTask([context, record, state, client, market, lang, refresh,
               watched = std::move(watched)](std::stop_token stop) mutable {
        auto result = client->Feed(stop, market, lang, storiesPerLoad);
        // The store's copy of the stories is made here, off the UI thread, and so are their
        // watch marks, once the rows are handed over.
        const auto arrived = std::chrono::system_clock::now();
        std::vector<Story> kept;
        std::vector<Story> toMatch;
        if (result.ok()) {
            kept = result.value;
            if (!watched.empty()) toMatch = result.value;
        }
        const bool marking = !toMatch.empty();
        uiDoFor(context, [record, state, client, market, lang, refresh, result = std::move(result),
                          kept = std::move(kept), marking, watched, arrived]() mutable {
            // The status line of the arrangement on screen speaks for both.
            QLabel* shown = record->status[record->status[1]->isVisible() ? 1 : 0];
            if (!result.ok()) {
                state->setStatus(qs(*result.error));
                announce(shown);
                record->offline->loadFailed(*client, market, lang, qs(*result.error));
                state->endLoad(false, refresh);
                return;
            }
            record->offline->loadSucceeded(*client, market, lang, std::move(kept), arrived,
                                           record->seen->expect(refresh));
            // Another market or language opens at its first row; the same one keeps the
            // reader's place when the timer refreshed it.
            std::string feed = market + '/' + lang;
            const bool sameFeed = state->rowsFeed() == feed;
            std::array<StoryListView::Place, 2> places;
            const std::array<QListView*, 2> lists = {record->narrowList, record->wideList};
            for (std::size_t i = 0; i < lists.size(); ++i)
                if (auto* view = qobject_cast<StoryListView*>(lists[i]); refresh && view)
                    places[i] = view->place();
            // New marks last until the next load of the same feed has come after they were on
            // screen; the store tells this load's own.
            state->setNewIds(sameFeed ? state->newNotShown() : std::vector<std::int64_t>{});
            const QString loaded = QStringLiteral("Loaded %1 releases, %2, %3")
                                       .arg(result.value.size())
                                       .arg(qs(market), qs(lang));
            if (record->watchlist != nullptr && marking)
                record->watchlist->watchMarks()->expect(std::move(watched));
            // Moved, not copied: a big feed costs the UI thread no copy of every story.
            state->replaceRows(std::move(result.value));
            state->setRowsFeed(std::move(feed));
            showOpenRow(*record);
            for (std::size_t i = 0; i < lists.size(); ++i) {
                if (auto* view = qobject_cast<StoryListView*>(lists[i])) {
                    if (!sameFeed)
                        view->scrollToTop();
                    else if (refresh)
                        view->restorePlace(places[i]);
                }
            }
            spinTape(*record);
            const QString sep = QStringLiteral(" · ");
            state->setStatus(displayURL(*client) + sep + qs(market) + sep + qs(lang) + sep +
                             QTime::currentTime().toString(QStringLiteral("HH:mm")));
            announce(shown, loaded);
            state->endLoad(true, refresh);
        });
        if (!marking || stop.stop_requested()) return;
        auto marks = WatchMarks::prepare(toMatch, std::move(watched));
        uiDoFor(context, [record, marks = std::move(marks)]() mutable {
            if (record->watchlist != nullptr)
                record->watchlist->watchMarks()->handOver(std::move(marks));
        });
    });
}

void reload(vellmoreUI& ui) {
    loadWire(ui, false);
}

} // namespace vellmore::app
