// The "new" mark's memory: each successful load of the wire is saved to the local store, which
// answers with the releases that no earlier load of the same server, market and language had.
// The store opens on a background task once the window has been painted (open), never at start;
// loads that end before it is open wait for it. Without a store (never opened, damaged or out
// of reach) nothing is marked new. UI thread only.
#pragma once

#include "client/client.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vellmore::store {
class Store;
}

namespace vellmore::app {

struct vellmoreUI;

class SeenReleases final : public QObject {
    Q_OBJECT

  public:
    explicit SeenReleases(vellmoreUI& ui, QObject* parent = nullptr);
    // Runs what the store still has queued, then closes it.
    ~SeenReleases() override;

    // Opens the store at `path` (the default place when empty) on a background task. Nothing
    // when opening has begun already.
    void open(std::filesystem::path path = {});
    bool isOpen() const { return store_ != nullptr; }

    // A successful load of `stories` from `client` for this market and language; its new
    // releases reach newReleasesFound (shell/reading.h) once the store has saved it.
    void loadSucceeded(const Client& client, const std::string& market, const std::string& lang,
                       std::vector<Story> stories, bool refresh);

  signals:
    // The store has answered for the last load (after newReleasesFound ran).
    void answered();

  private:
    struct Load {
        std::string server;
        std::string market;
        std::string lang;
        std::vector<Story> stories;
        bool refresh = false;
    };
    void save(Load load);
    void adopt(std::unique_ptr<store::Store> store);

    vellmoreUI& ui_;
    std::unique_ptr<store::Store> store_;
    std::vector<Load> waiting_;    // loads that ended before the store was open
    std::shared_ptr<bool> alive_;  // false once this object goes (UI thread only)
    std::uint64_t generation_ = 0; // counts saves; only the last one's answer is shown
    bool opening_ = false;
};

} // namespace vellmore::app
