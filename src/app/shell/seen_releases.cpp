/*
 * Saves each successful load to the store and passes on which of its releases are new. Loads that
 * arrive before the store is open wait in a short queue, which adopt empties once the background
 * task has delivered the store. Answers come from the store's writer thread and cross to the UI
 * thread, where alive_ and generation_ decide whether they still count.
 */
#include "shell/seen_releases.h"

#include "shell/reading.h"
#include "shell/tasks.h"
#include "shell/ui_do.h"
#include "shell/vellmore_ui.h"
#include "store/store.h"

#include <chrono>
#include <utility>

namespace vellmore::app {

namespace {
// Loads kept while the store opens; only a window that is never painted gets past this.
constexpr std::size_t waitingLimit = 8;
} // namespace

SeenReleases::SeenReleases(vellmoreUI& ui, QObject* parent)
    : QObject(parent), ui_(ui), alive_(std::make_shared<bool>(true)) {}

// The flag falls before the store closes, because closing still runs queued saves, whose answers
// must not reach this object. Their lambdas hold their own share of the flag.
SeenReleases::~SeenReleases() {
    *alive_ = false;
    store_.reset();
}

void SeenReleases::open(std::filesystem::path path) {
    if (opening_) return;
    opening_ = true;
    if (path.empty()) path = store::defaultStorePath();
    auto alive = alive_;
    SeenReleases* self = this;
    startTask([alive, self, path](std::stop_token) {
        store::Options options;
        options.path = path;
        // The shared pointer keeps the lambda below copyable, which a captured unique_ptr would
        // not, and still lets it move the store out.
        auto opened = std::make_shared<std::unique_ptr<store::Store>>(
            path.empty() ? nullptr : store::Store::open(std::move(options)));
        uiDo([alive, self, opened] {
            if (*alive) self->adopt(std::move(*opened));
        });
    });
}

void SeenReleases::adopt(std::unique_ptr<store::Store> store) {
    store_ = std::move(store);
    // The queue is emptied before the null check, so without a store the waiting loads are
    // dropped.
    auto waiting = std::exchange(waiting_, {});
    if (store_ == nullptr) return;
    for (Load& load : waiting)
        save(std::move(load));
}

void SeenReleases::loadSucceeded(const Client& client, const std::string& market,
                                 const std::string& lang, std::vector<Story> stories,
                                 bool refresh) {
    Load load{store::serverKey(client.Base), market, lang, std::move(stories), refresh};
    ++generation_;
    if (store_ != nullptr) {
        save(std::move(load));
        return;
    }
    // When full, the oldest load makes room: a ninth pushes out the first.
    if (waiting_.size() >= waitingLimit) waiting_.erase(waiting_.begin());
    waiting_.push_back(std::move(load));
}

void SeenReleases::save(Load load) {
    auto alive = alive_;
    SeenReleases* self = this;
    // Remembered now and compared when the answer arrives; another loadSucceeded in between raises
    // the count and this answer is dropped.
    const std::uint64_t generation = generation_;
    const bool refresh = load.refresh;
    store_->saveFeed(std::move(load.server), std::move(load.market), std::move(load.lang),
                     std::move(load.stories), std::chrono::system_clock::now(),
                     [alive, self, generation, refresh](store::FeedSaved saved) {
                         // On the store's writer thread: over to the UI thread.
                         uiDo([alive, self, generation, refresh, saved = std::move(saved)] {
                             // A later load's answer decides; the first load of a market and
                             // language has nothing to compare with.
                             if (!*alive || generation != self->generation_) return;
                             newReleasesFound(self->ui_,
                                              saved.firstLoad ? std::vector<std::int64_t>{}
                                                              : saved.newIds,
                                              refresh);
                             emit self->answered();
                         });
                     });
}

} // namespace vellmore::app
