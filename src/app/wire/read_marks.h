// Read marks: which of the releases on screen the user has opened, in this run or an earlier
// one. Opening a release marks it (the state's currentID changes); markAllListed marks every
// row. Marks are kept in the store under the server the rows came from, and the marks of rows
// put on screen are read from the store in the background and applied when they arrive. With
// no store the marks of this run still show. A release without an id (0) is never marked.
// UI thread only.
#pragma once

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vellmore::app {

class AppStore;
class WireState;

class ReadMarks final : public QObject {
    Q_OBJECT

  public:
    ReadMarks(WireState& state, AppStore& store, QObject* parent = nullptr);

    // The server (its store key) the rows about to replace the state's rows came from. Without
    // it, replaced rows are taken to come from the state's client.
    void setRowsServer(std::string key);
    // The server of the rows on screen.
    const std::string& rowsServer() const { return server_; }

    bool isRead(std::int64_t id) const { return read_.contains(id); }
    // Marks every row on screen read.
    void markAllListed();

  signals:
    // The release `id` became read.
    void marked(std::int64_t id);
    // Marks of any number of rows changed.
    void marksChanged();

  private:
    void rowsReplaced();
    void opened();
    void fetchMarks();
    void keep(std::vector<std::int64_t> ids);

    WireState& state_;
    AppStore& store_;
    std::string server_;
    std::optional<std::string> nextServer_;
    std::unordered_set<std::int64_t> read_;
};

} // namespace vellmore::app
