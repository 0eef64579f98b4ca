/*
 * Keeps the set of read ids for the server the rows came from, and joins two sources: marks made
 * here, which show at once and are then written, and marks read from the store whenever rows are
 * replaced or the store opens. Stored marks are only added to the set, so an answer never removes
 * one made while it was on its way.
 */
#include "wire/read_marks.h"

#include "base/app_store.h"
#include "core/wire_state.h"

#include <utility>

namespace vellmore::app {

ReadMarks::ReadMarks(WireState& state, AppStore& store, QObject* parent)
    : QObject(parent), state_(state), store_(store) {
    connect(&state, &WireState::rowsReplaced, this, &ReadMarks::rowsReplaced);
    connect(&state, &WireState::currentIDChanged, this, &ReadMarks::opened);
    connect(&store, &AppStore::opened, this, &ReadMarks::fetchMarks);
    connect(&store, &AppStore::forgotten, this, [this] {
        read_.clear();
        emit marksChanged();
    });
}

void ReadMarks::setRowsServer(std::string key) {
    nextServer_ = std::move(key);
}

void ReadMarks::rowsReplaced() {
    // The announced server is used for one replacement and then reset, so the next rows fall back
    // to the client's server unless it is set again.
    std::string server = nextServer_       ? std::move(*nextServer_)
                         : state_.client() ? store::serverKey(state_.client()->Base)
                                           : std::string();
    nextServer_.reset();
    if (server != server_) {
        server_ = std::move(server);
        // Ids are meaningful only within one server, so a change of server starts from an empty
        // set.
        read_.clear();
    }
    fetchMarks();
}

void ReadMarks::fetchMarks() {
    const std::vector<Story>& rows = state_.rows();
    if (rows.empty()) return;
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    // Ids already marked need no look-up: with rows 5, 0 and 7 and 5 marked, only 7 is asked for.
    for (const Story& s : rows)
        if (s.ID != 0 && !read_.contains(s.ID)) ids.push_back(s.ID);
    if (ids.empty()) return;
    store_.read(
        this,
        [server = server_, ids = std::move(ids)](const store::Store& s) {
            return s.readIds(server, ids);
        },
        [this, server = server_](std::vector<std::int64_t> read) {
            // Marks of another server's rows, which have left the screen meanwhile.
            if (server != server_ || read.empty()) return;
            read_.insert(read.begin(), read.end());
            emit marksChanged();
        });
}

void ReadMarks::keep(std::vector<std::int64_t> ids) {
    store_.write([server = server_, ids = std::move(ids)](store::Store& s) {
        s.markRead(server, ids, s.now());
    });
}

void ReadMarks::opened() {
    const std::int64_t id = state_.currentID();
    // The insert doubles as the test for a first opening, so reopening a release neither writes
    // nor signals.
    if (id == 0 || !read_.insert(id).second) return;
    // A release can be opened before any rows have set the server; its mark needs a key to be
    // stored under.
    if (server_.empty() && state_.client()) server_ = store::serverKey(state_.client()->Base);
    keep({id});
    emit marked(id);
}

void ReadMarks::markAllListed() {
    std::vector<std::int64_t> ids;
    for (const Story& s : state_.rows())
        if (s.ID != 0 && read_.insert(s.ID).second) ids.push_back(s.ID);
    if (ids.empty()) return;
    keep(std::move(ids));
    // One signal covers the whole batch, instead of one per row.
    emit marksChanged();
}

} // namespace vellmore::app
