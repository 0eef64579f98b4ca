// The watchlist in the store: the watched symbols in their order, their last quotes and the
// prices recorded.
#include "store/store.h"

#include "store/sqlite.h"
#include "store/store_impl.h"

#include <algorithm>

namespace vellmore::store {

using sql::Db;
using sql::Stmt;
using sql::Transaction;

// The new symbol goes to the end of its server's list: after positions 0, 1 and 4 it gets 5, and
// in an empty list -1 + 1 = 0. A symbol that conflicts with a row already there leaves that row,
// with its place and last quote, as it is.
void Store::watch(std::string server, std::string symbol) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), symbol = std::move(symbol)] {
        impl->write([&](Db& db) {
            Stmt(db, "INSERT INTO watchlist(server, symbol, pos) VALUES(?1, ?2, "
                     "(SELECT coalesce(max(pos), -1) + 1 FROM watchlist WHERE server = ?1)) "
                     "ON CONFLICT DO NOTHING")
                .bind(1, server)
                .bind(2, symbol)
                .run();
        });
    });
}

// The other rows keep their positions, so removing the middle one of 0, 1, 2 leaves 0 and 2. The
// gap does no harm, because positions are only compared; setWatchOrder() closes it.
void Store::unwatch(std::string server, std::string symbol) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), symbol = std::move(symbol)] {
        impl->write([&](Db& db) {
            Stmt(db, "DELETE FROM watchlist WHERE server = ?1 AND symbol = ?2")
                .bind(1, server)
                .bind(2, symbol)
                .run();
        });
    });
}

// Reorders without adding or removing symbols, even if the caller's list is out of date. With A,
// B, C, D stored and C, X, A, C given, the result is C, A, B, D: X is not watched, the second C is
// ignored, and B and D follow in their old order.
void Store::setWatchOrder(std::string server, std::vector<std::string> symbols) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), symbols = std::move(symbols)] {
        impl->write([&](Db& db) {
            Transaction t(db);
            std::vector<std::string> current;
            {
                // Read inside the transaction, so the order is worked out from the same rows that
                // are updated below. The block ends the listing statement's scope before those
                // updates start.
                Stmt list(db, "SELECT symbol FROM watchlist WHERE server = ?1 ORDER BY pos");
                list.bind(1, server);
                while (list.step())
                    current.push_back(list.text(0));
            }
            std::vector<std::string> order;
            for (const std::string& s : symbols) {
                // Takes a symbol only if it is watched and not yet placed; a repeated one keeps
                // its first place.
                if (std::find(current.begin(), current.end(), s) != current.end() &&
                    std::find(order.begin(), order.end(), s) == order.end()) {
                    order.push_back(s);
                }
            }
            for (const std::string& s : current) {
                // Symbols the caller did not name would otherwise keep old positions that clash
                // with the new ones.
                if (std::find(order.begin(), order.end(), s) == order.end()) order.push_back(s);
            }
            Stmt place(db, "UPDATE watchlist SET pos = ?3 WHERE server = ?1 AND symbol = ?2");
            // Positions are numbered afresh from 0 without gaps, and all of them change together
            // at the commit.
            for (std::size_t i = 0; i < order.size(); ++i) {
                place.reset();
                place.bind(1, server).bind(2, order[i]).bind(3, static_cast<std::int64_t>(i)).run();
            }
            t.commit();
        });
    });
}

// Updates the watched row, adds a price point and trims the history in one transaction, so the
// list and the history do not drift apart. A good quote also clears the error left by
// saveQuoteError().
void Store::saveQuote(std::string server, std::string symbol, Company quote, TimePoint at) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), symbol = std::move(symbol),
                   quote = std::move(quote), at] {
        impl->write([&](Db& db) {
            Transaction t(db);
            Stmt(db, "UPDATE watchlist SET name = ?3, price = ?4, currency = ?5, change = ?6, "
                     "change_pct = ?7, fetched_at = ?8, last_error = '', error_at = NULL "
                     "WHERE server = ?1 AND symbol = ?2")
                .bind(1, server)
                .bind(2, symbol)
                .bind(3, quote.Name)
                .bind(4, quote.Price)
                .bind(5, quote.Currency)
                .bind(6, quote.Change)
                .bind(7, quote.ChangePct)
                .bind(8, toMs(at))
                .run();
            // changes() speaks of the latest statement, so this check has to follow the UPDATE
            // directly. It catches a quote that arrives after its symbol was removed by unwatch().
            if (db.changes() == 0) return; // not watched: rolled back, nothing kept
            Stmt(db, "INSERT INTO prices(server, symbol, price, at) VALUES(?1, ?2, ?3, ?4)")
                .bind(1, server)
                .bind(2, symbol)
                .bind(3, quote.Price)
                .bind(4, toMs(at))
                .run();
            // Keeps the newest pricePointsPerSymbol points of this symbol on this server, with the
            // higher id winning between equal times. If the cap were 3, points at times 1, 2, 3
            // and 4 would lose the one at 1. It runs after the insert so that the new point is
            // counted as well.
            Stmt(db, "DELETE FROM prices WHERE server = ?1 AND symbol = ?2 AND id NOT IN "
                     "(SELECT id FROM prices WHERE server = ?1 AND symbol = ?2 "
                     "ORDER BY at DESC, id DESC LIMIT ?3)")
                .bind(1, server)
                .bind(2, symbol)
                .bind(3, std::int64_t{pricePointsPerSymbol})
                .run();
            t.commit();
        });
    });
}

// Only the error and its time are written, so the last good price and its fetched_at stay
// available beside the error. For a symbol that is not watched the update matches no row and
// nothing is stored.
void Store::saveQuoteError(std::string server, std::string symbol, std::string error,
                           TimePoint at) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), symbol = std::move(symbol),
                   error = std::move(error), at] {
        impl->write([&](Db& db) {
            Stmt(db, "UPDATE watchlist SET last_error = ?3, error_at = ?4 "
                     "WHERE server = ?1 AND symbol = ?2")
                .bind(1, server)
                .bind(2, symbol)
                .bind(3, error)
                .bind(4, toMs(at))
                .run();
        });
    });
}

// The columns are read by position, so the SELECT and the indexes below must change together. Rows
// come in the order kept by watch() and setWatchOrder().
std::vector<WatchedQuote> Store::watchlist(std::string_view server) const {
    return impl_->read<std::vector<WatchedQuote>>([&](Db& db) {
        Stmt stmt(db, "SELECT symbol, name, price, currency, change, change_pct, fetched_at, "
                      "last_error, error_at FROM watchlist WHERE server = ?1 ORDER BY pos");
        stmt.bind(1, server);
        std::vector<WatchedQuote> list;
        while (stmt.step()) {
            WatchedQuote q;
            q.symbol = stmt.text(0);
            q.name = stmt.text(1);
            q.price = stmt.text(2);
            q.currency = stmt.text(3);
            q.change = stmt.text(4);
            q.changePct = stmt.text(5);
            // NULL means no quote has been saved yet. Without the check it could be read as 0 and
            // shown as a time in 1970.
            if (!stmt.isNull(6)) q.fetchedAt = fromMs(stmt.integer(6));
            q.lastError = stmt.text(7);
            // saveQuote() sets error_at back to NULL, so after a good quote errorAt is left unset
            // here.
            if (!stmt.isNull(8)) q.errorAt = fromMs(stmt.integer(8));
            list.push_back(std::move(q));
        }
        return list;
    });
}

// Returns the points oldest first, the reverse of the order used for trimming in saveQuote(). The
// id settles equal times, so points saved in the same millisecond stay in the order they were
// inserted.
std::vector<PricePoint> Store::priceHistory(std::string_view server,
                                            std::string_view symbol) const {
    return impl_->read<std::vector<PricePoint>>([&](Db& db) {
        Stmt stmt(db, "SELECT price, at FROM prices WHERE server = ?1 AND symbol = ?2 "
                      "ORDER BY at, id");
        stmt.bind(1, server).bind(2, symbol);
        std::vector<PricePoint> list;
        while (stmt.step())
            list.push_back({stmt.text(0), fromMs(stmt.integer(1))});
        return list;
    });
}

} // namespace vellmore::store
