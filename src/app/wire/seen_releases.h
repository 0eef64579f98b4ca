// The "new" mark's memory: the window's store saves each successful load of the wire and
// answers with the releases that no earlier load of the same server, market and language had
// (OfflineWire hands it the load). Only the last load's answer counts. Without a store nothing
// is marked new. UI thread only.
#pragma once

#include "store/store.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

namespace vellmore::app {

class SeenReleases final : public QObject {
    Q_OBJECT

  public:
    // What a load's new releases are handed to: their ids in feed order, and whether the load
    // was a refresh.
    using Found = std::function<void(const std::vector<std::int64_t>& ids, bool refresh)>;

    explicit SeenReleases(Found found, QObject* parent = nullptr);

    // For a successful load about to be saved: what the store's answer goes to (on the UI
    // thread). Its new releases reach `found` unless a later load was saved meanwhile; a first
    // load of a market and language has none.
    std::function<void(store::FeedSaved)> expect(bool refresh);

  signals:
    // The store has answered for the last load (after `found` ran).
    void answered();

  private:
    Found found_;
    std::uint64_t generation_ = 0;
};

} // namespace vellmore::app
