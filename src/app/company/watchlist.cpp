/*
 * Joins the wire's state, the table model, the quote refresher, the marks and the store by
 * signals. A user's change reaches the model first, and the store follows with a queued write
 * whose lambda owns copies of what it needs. Reading goes the other way: reload() fetches the rows
 * of server_ and a callback puts them into the model. server_ decides whose list is shown, and
 * loadGeneration_ tells the latest read from older ones. Without a store the same paths run and
 * just skip the writes.
 */
#include "company/watchlist.h"

#include "base/app_store.h"
#include "base/client_text.h"
#include "core/wire_state.h"
#include "store/store.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace vellmore::app {

namespace {

WatchRow rowFromStore(const store::WatchedQuote& q, std::vector<store::PricePoint> prices) {
    WatchRow row;
    row.symbol = qs(q.symbol);
    row.name = qs(q.name);
    row.price = qs(q.price);
    row.currency = qs(q.currency);
    row.change = qs(q.change);
    row.changePct = qs(q.changePct);
    row.fetchedAt = q.fetchedAt;
    row.error = qs(q.lastError);
    row.prices.reserve(prices.size());
    for (store::PricePoint& p : prices)
        row.prices.push_back({qs(p.price), p.at});
    return row;
}

} // namespace

Watchlist::Watchlist(const WireState& state, WallClock clock, QObject* parent)
    : QObject(parent), state_(state), model_(clock), refresher_(clock) {
    connect(&state_, &WireState::clientChanged, this, &Watchlist::followServer);
    // The marks of the old feed go with it; the new feed is matched once its lists have it.
    connect(&state_, &WireState::rowsAboutToBeReplaced, this, [this] { marks_.clear(); });
    // Queued, so the rows are read when the event loop delivers the call, after the slots
    // connected directly have run. Two replacements in quick succession both match the latest
    // rows.
    connect(&state_, &WireState::rowsReplaced, this, &Watchlist::updateMarks, Qt::QueuedConnection);
    connect(&model_, &WatchlistModel::companiesChanged, this, &Watchlist::updateMarks);
    connect(&refresher_, &QuoteRefresher::quoteDone, this, &Watchlist::applyOutcome);
    connect(&model_, &WatchlistModel::orderChanged, this, [this](const QStringList& symbols) {
        if (store_ == nullptr) return;
        std::vector<std::string> order;
        for (const QString& s : symbols)
            order.push_back(ss(s));
        // The server's key is copied now, so a later switch of server cannot redirect the write.
        // The lambda is mutable because it moves its own copy of the order out.
        store_->write([server = server_, order = std::move(order)](store::Store& s) mutable {
            s.setWatchOrder(server, std::move(order));
        });
    });
    // The row has already left the model when this runs; only the stored list has still to follow.
    connect(&model_, &WatchlistModel::removed, this, [this](const QString& symbol) {
        if (store_ == nullptr) return;
        store_->write([server = server_, symbol = ss(symbol)](store::Store& s) {
            s.unwatch(server, symbol);
        });
    });
    // A client that was there before the connections were made is picked up here. Nothing is read
    // yet, as there is no store before setStore().
    if (state_.client()) server_ = store::serverKey(state_.client()->Base);
}

Watchlist::~Watchlist() = default;

// The refresher takes a copy first, since the model then takes the clock itself by move.
void Watchlist::setClock(WallClock clock) {
    refresher_.setClock(clock);
    model_.setClock(std::move(clock));
}

void Watchlist::setStore(AppStore* store) {
    store_ = store;
    reload();
}

store::Store* Watchlist::store() const {
    return store_ != nullptr ? store_->store() : nullptr;
}

// A new client for the same server changes nothing, and losing the client leaves the list as it
// is. On a switch the rows must be emptied before reload(), whose callback keeps shown rows the
// store lacks: the old server's symbols would otherwise join the new list.
void Watchlist::followServer() {
    if (!state_.client()) return;
    const std::string server = store::serverKey(state_.client()->Base);
    if (server == server_) return;
    server_ = server;
    refresher_.dropQueued();
    model_.setRows({});
    reload();
}

void Watchlist::reload() {
    // Counted up even when there is no store, so that a read begun with an earlier store is
    // dropped too.
    const std::uint64_t generation = ++loadGeneration_;
    if (store_ == nullptr) return;
    const std::string server = server_;
    store_->read(
        this,
        [server](const store::Store& s) {
            auto rows = std::make_shared<std::vector<WatchRow>>();
            for (const store::WatchedQuote& q : s.watchlist(server))
                rows->push_back(rowFromStore(q, s.priceHistory(server, q.symbol)));
            return rows;
        },
        [this, generation](std::shared_ptr<std::vector<WatchRow>> rows) {
            // For example, read 1 for one server is under way when a switch starts read 2: the
            // result of read 1 finds the counter at 2 and is dropped.
            if (generation != loadGeneration_) return;
            // Symbols watched while the list was being read stay, after the stored ones.
            for (const WatchRow& shown : model_.rows()) {
                // Compared by symbol alone, so a row found in both takes its stored values: stored
                // A, B and shown B, C give A, B, C.
                const bool stored = std::any_of(rows->begin(), rows->end(), [&](const WatchRow& r) {
                    return r.symbol == shown.symbol;
                });
                if (!stored) rows->push_back(shown);
            }
            // This emits companiesChanged, so the marks are asked for again before loaded() goes
            // out.
            model_.setRows(std::move(*rows));
            emit loaded();
        });
}

// The symbol must be added before the quote is applied, because the model ignores quotes for
// symbols it doesn't list. The time is read once, so the row and the store carry the same stamp.
bool Watchlist::watch(const Company& quote) {
    const QString symbol = qs(quote.Symbol);
    if (!model_.add(symbol)) return false;
    const WallTime now = model_.now();
    model_.applyQuote(symbol, quote, now);
    if (store_ != nullptr) {
        store_->write([server = server_, quote, now](store::Store& s) {
            s.watch(server, quote.Symbol);
            s.saveQuote(server, quote.Symbol, quote, now);
        });
    }
    return true;
}

bool Watchlist::isWatched(const std::string& symbol) const {
    return !symbol.empty() && model_.rowOf(qs(symbol)) >= 0;
}

bool Watchlist::quoteLoaded(const Company& quote) {
    if (!isWatched(quote.Symbol)) return false;
    const WallTime now = model_.now();
    model_.applyQuote(qs(quote.Symbol), quote, now);
    if (store_ != nullptr) {
        store_->write([server = server_, quote, now](store::Store& s) {
            s.saveQuote(server, quote.Symbol, quote, now);
        });
    }
    return true;
}

void Watchlist::refreshAll() {
    if (model_.rowCount() == 0 || !state_.client()) return;
    refresher_.refresh(state_.client(), model_.symbols());
}

void Watchlist::applyOutcome(const QuoteOutcome& outcome) {
    // The key comes from the outcome, not from server_, since an answer may arrive after a switch.
    // The write therefore stands before the comparison with the current server.
    const std::string server = store::serverKey(outcome.base);
    if (store_ != nullptr) {
        store_->write([server, outcome](store::Store& s) {
            if (outcome.ok)
                s.saveQuote(server, ss(outcome.symbol), outcome.quote, outcome.at);
            else
                s.saveQuoteError(server, ss(outcome.symbol), ss(outcome.error), outcome.at);
        });
    }
    // A quote of the server the list was switched away from is kept for it, not shown.
    if (server != server_) return;
    if (outcome.ok) {
        // The row is updated first, so a listener of quoteRefreshed finds the new values in the
        // model.
        model_.applyQuote(outcome.symbol, outcome.quote, outcome.at);
        emit quoteRefreshed(outcome.symbol, outcome.quote);
    } else
        model_.applyError(outcome.symbol, outcome.error, outcome.at);
}

// The marks may keep a pointer to these rows after the call returns, which is why they are cleared
// when rowsAboutToBeReplaced arrives.
void Watchlist::updateMarks() {
    marks_.update(state_.rows(), model_.companies());
}

} // namespace vellmore::app
