// The stories kept for good (Keep, Ctrl+D) of the current server, on the UI thread: which ids
// are kept, read from the store when it opens, when the server changes and after Forget, and
// changed by setKept, which the store saves. Rows of the lists ask isKept for their mark.
// UI thread only.
#pragma once

#include "client/client.h"

#include <QObject>

#include <cstdint>
#include <string>
#include <unordered_set>

namespace vellmore::app {

class AppStore;
class WireState;

class KeptStories final : public QObject {
    Q_OBJECT

  public:
    KeptStories(WireState& state, AppStore& store, QObject* parent = nullptr);

    bool isKept(std::int64_t id) const { return kept_.count(id) > 0; }
    // Keeps `story` (saving it in the store if the store has it not) or lets it go. When the
    // store cannot save it, the change is taken back and `failed` says so.
    void setKept(const Story& story, bool kept);
    // Keeps the release opened last, or lets it go when it is kept; nothing while none is open.
    // The record is the row on the wire with its id, or else the store's own.
    void toggleCurrent();

  signals:
    // Release `id` was kept or let go.
    void keptChanged(qint64 id, bool kept);
    // The whole set was read again.
    void reset();
    // A change could not be saved (the store is unavailable).
    void failed(qint64 id);

  private:
    void reload();

    WireState& state_;
    AppStore& store_;
    std::string server_;
    std::unordered_set<std::int64_t> kept_;
    std::uint64_t generation_ = 0;
};

} // namespace vellmore::app
