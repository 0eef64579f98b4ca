// The price alerts of watched symbols, one per symbol, removed with the symbol.
#include "store/store.h"

#include "store/sqlite.h"
#include "store/store_impl.h"

#include <cmath>

namespace vellmore::store {

using sql::Db;
using sql::Stmt;

namespace {

bool validKind(int kind) {
    return kind == 1 || kind == 2;
}

// Shared by setAlert and setAlertSide, so neither writes a side outside 0 to 4.
bool validSide(int side) {
    return side >= 0 && side <= 4;
}

} // namespace

// The checks run on the caller's thread before anything is queued, so a refused alert leaves the
// symbol's earlier one as it was. An accepted one replaces kind, threshold and side together.
void Store::setAlert(std::string server, WatchAlert alert) {
    // A NaN threshold compares false with every price, so the alert could never be crossed.
    if (!validKind(alert.kind) || !validSide(alert.side) || !std::isfinite(alert.threshold)) return;
    Impl* impl = impl_.get();
    // The job owns its strings, because the caller has returned by the time it runs. The bare impl
    // pointer holds because ~Store runs the queued jobs before it ends the writer thread.
    impl->enqueue([impl, server = std::move(server), alert = std::move(alert)] {
        impl->write([&](Db& db) {
            // Only for a watched symbol: the select yields no row otherwise.
            Stmt(db, "INSERT INTO price_alerts(server, symbol, kind, threshold, side) "
                     "SELECT server, symbol, ?3, ?4, ?5 FROM watchlist "
                     "WHERE server = ?1 AND symbol = ?2 "
                     "ON CONFLICT(server, symbol) DO UPDATE SET kind = excluded.kind, "
                     "threshold = excluded.threshold, side = excluded.side")
                .bind(1, server)
                .bind(2, alert.symbol)
                .bind(3, std::int64_t{alert.kind})
                .bindReal(4, alert.threshold)
                .bind(5, std::int64_t{alert.side})
                .run();
        });
    });
}

void Store::clearAlert(std::string server, std::string symbol) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), symbol = std::move(symbol)] {
        impl->write([&](Db& db) {
            Stmt(db, "DELETE FROM price_alerts WHERE server = ?1 AND symbol = ?2")
                .bind(1, server)
                .bind(2, symbol)
                .run();
        });
    });
}

// Updates only: without an alert row for the symbol nothing is written, and kind and threshold
// stay. After setAlert with side 0, a call with side 3 leaves 3, since jobs run in order.
void Store::setAlertSide(std::string server, std::string symbol, int side) {
    if (!validSide(side)) return;
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), symbol = std::move(symbol), side] {
        impl->write([&](Db& db) {
            Stmt(db, "UPDATE price_alerts SET side = ?3 WHERE server = ?1 AND symbol = ?2")
                .bind(1, server)
                .bind(2, symbol)
                .bind(3, std::int64_t{side})
                .run();
        });
    });
}

// The join supplies the watchlist position to sort by, and leaves out an alert whose symbol has no
// watchlist row.
std::vector<WatchAlert> Store::alerts(std::string_view server) const {
    return impl_->read<std::vector<WatchAlert>>([&](Db& db) {
        Stmt stmt(db, "SELECT a.symbol, a.kind, a.threshold, a.side FROM price_alerts a "
                      "JOIN watchlist w ON w.server = a.server AND w.symbol = a.symbol "
                      "WHERE a.server = ?1 ORDER BY w.pos");
        stmt.bind(1, server);
        std::vector<WatchAlert> list;
        // The selected columns follow the field order of WatchAlert, which the braces fill by
        // position; change both together.
        while (stmt.step())
            list.push_back(
                {stmt.text(0), int(stmt.integer(1)), stmt.real(2), int(stmt.integer(3))});
        return list;
    });
}

} // namespace vellmore::store
