/*
 * Mirrors the store's kept ids for the client's server in memory. A reload replaces the whole set,
 * while a single change shows at once, is written in the background and is reversed if the store
 * reports failure. A generation number, raised by each reload, lets late answers recognise that
 * they have been overtaken.
 */
#include "wire/kept_stories.h"

#include "base/app_store.h"
#include "core/wire_state.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vellmore::app {

KeptStories::KeptStories(WireState& state, AppStore& store, QObject* parent)
    : QObject(parent), state_(state), store_(store) {
    connect(&store, &AppStore::opened, this, &KeptStories::reload);
    connect(&store, &AppStore::forgotten, this, &KeptStories::reload);
    connect(&state, &WireState::clientChanged, this, &KeptStories::reload);
}

void KeptStories::reload() {
    if (!store_.isOpen() || !state_.client()) return;
    server_ = store::serverKey(state_.client()->Base);
    // Reloads can overlap: if the read of generation 4 answers after a reload has raised the count
    // to 5, it is dropped, so an earlier server's ids cannot overwrite the later set.
    const std::uint64_t generation = ++generation_;
    store_.read(
        this, [server = server_](const store::Store& s) { return s.keptIds(server); },
        [this, generation](std::vector<std::int64_t> ids) {
            if (generation != generation_) return;
            kept_ = std::unordered_set<std::int64_t>(ids.begin(), ids.end());
            emit reset();
        });
}

void KeptStories::setKept(const Story& story, bool kept) {
    // A request for the state already held stops here, so the undo below only ever reverses a real
    // change.
    if (story.ID == 0 || !state_.client() || isKept(story.ID) == kept) return;
    const std::string server = store::serverKey(state_.client()->Base);
    if (kept)
        kept_.insert(story.ID);
    else
        kept_.erase(story.ID);
    emit keptChanged(story.ID, kept);
    const std::int64_t id = story.ID;
    const std::uint64_t generation = generation_;
    auto done = store_.onUiThread<bool>(
        this, std::function<void(bool)>([this, id, kept, generation](bool saved) {
            // Once another reload has begun, its answer decides the whole set, so a late failure
            // no longer touches it.
            if (saved || generation != generation_) return;
            // Not saved: the mark goes back to what the store holds.
            if (kept)
                kept_.erase(id);
            else
                kept_.insert(id);
            emit keptChanged(id, !kept);
            emit failed(id);
        }));
    store_.write([server, story, kept, done](store::Store& s) {
        // An unavailable store is reported as a failed save, which takes the mark back.
        if (!s.available()) {
            done(false);
            return;
        }
        s.setKept(server, story, kept, s.now(), done);
    });
}

void KeptStories::toggleCurrent() {
    const std::int64_t id = state_.currentID();
    if (id == 0) return;
    const std::vector<Story>& rows = state_.rows();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [id](const Story& s) { return s.ID == id; });
    // A release opened from elsewhere than the wire (the search) is in the store already: the
    // record with only its id changes its mark and saves nothing new.
    Story story;
    story.ID = id;
    if (row != rows.end()) story = *row;
    setKept(story, !isKept(id));
}

} // namespace vellmore::app
