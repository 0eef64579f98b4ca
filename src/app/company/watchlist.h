// The watchlist's one owner on the UI thread: the watched symbols of the current server with
// their last good quotes and recorded prices (the table model), the refresh of their quotes,
// and the marks the wire shows on stories that name them.
//
// It follows the wire's state: a new client on another server brings that server's list; a new
// feed is matched again, and so is the feed when the watched companies change. It keeps the
// list in the store, when one is given, per server: what is watched, in which order, the last
// good quote or error of each symbol and the prices fetched. Reading the list back happens on
// the store's writer thread; the result comes to the UI thread.
#pragma once

#include "client/client.h"
#include "company/price_alerts.h"
#include "company/quote_refresher.h"
#include "company/watch_marks.h"
#include "company/watchlist_model.h"

#include <QObject>

#include <memory>
#include <string>

namespace vellmore::store {
class Store;
}

class QWidget;

namespace vellmore::app {

class AppStore;
class WireState;

class Watchlist final : public QObject {
    Q_OBJECT

  public:
    // `clock` is the time quotes are stamped with and aged by; the system clock when empty.
    explicit Watchlist(const WireState& state, WallClock clock = {}, QObject* parent = nullptr);

    ~Watchlist() override;

    // Keeps the list in the window's store, once it is open (may be null: the list then lasts
    // for this run), and reads the current server's list from it. The store must outlive this
    // object or be replaced first.
    void setStore(AppStore* store);
    // The open store the list is kept in, or null.
    store::Store* store() const;

    // The time quotes are stamped with and aged by from now on.
    void setClock(WallClock clock);

    WatchlistModel* model() { return &model_; }
    WatchMarks* watchMarks() { return &marks_; }
    QuoteRefresher* refresher() { return &refresher_; }
    PriceAlerts* alerts() { return &alerts_; }
    // The key of the server the list belongs to (store::serverKey).
    const std::string& server() const { return server_; }

    // Watches the quote's symbol as the server returned it, with the quote as its first values.
    // False when the symbol is empty or already watched.
    bool watch(const Company& quote);
    // A quote loaded elsewhere (the Company tab's panel): when its symbol is watched it
    // becomes the row's quote, recorded and kept as a refresh's would be. False when the symbol
    // is not watched.
    bool quoteLoaded(const Company& quote);
    bool isWatched(const std::string& symbol) const;
    // Fetches every watched quote again.
    void refreshAll();
    // Reads the current server's list from the store again (after the store was emptied, say).
    void reload();

  signals:
    // The current server's list was read back from the store.
    void loaded();
    // A refresh brought this quote for the watched `symbol` of the current server.
    void quoteRefreshed(const QString& symbol, const vellmore::Company& quote);

  private:
    void followServer();
    void applyOutcome(const QuoteOutcome& outcome);
    void updateMarks();

    const WireState& state_;
    AppStore* store_ = nullptr;
    std::string server_; // the key of the server the model's list belongs to
    std::uint64_t loadGeneration_ = 0;
    WatchlistModel model_;
    QuoteRefresher refresher_;
    WatchMarks marks_;
    PriceAlerts alerts_{*this}; // last: it follows the members above
};

} // namespace vellmore::app
