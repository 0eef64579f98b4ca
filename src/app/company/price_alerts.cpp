/*
 * Keeps the alerts of one server's watchlist in memory, mirrors them to the store when there is
 * one, and checks each finished quote against them. alerts_ belongs to server_, which can lag
 * behind the watchlist's server until reload() or setAlert() catches up, so the other methods
 * compare the two first. reload() reads the store in the background and merges the result; check()
 * moves an alert's side and emits crossed.
 */
#include "company/price_alerts.h"

#include "base/client_text.h"
#include "base/ui_do.h"
#include "company/watchlist.h"
#include "store/store.h"

#include <memory>
#include <vector>

namespace vellmore::app {

namespace {

// The symbol comes from the caller, not from the quote, so notices use the one the alert is filed
// under. The fields are filled by position and must follow AlertQuote's order.
AlertQuote alertQuoteOf(const Company& quote, const QString& symbol) {
    return {qs(quote.Name),     symbol,           qs(quote.Price),
            qs(quote.Currency), qs(quote.Change), qs(quote.ChangePct)};
}

store::WatchAlert toStore(const QString& symbol, const PriceAlert& a) {
    // The enums are stored as their numbers, so renumbering AlertKind or AlertSide would change
    // the meaning of alerts already kept.
    return {ss(symbol), int(a.kind), a.threshold, int(a.side)};
}

std::optional<PriceAlert> fromStore(const store::WatchAlert& a) {
    // Checked before the casts, so a number outside the enums never becomes an alert; !(threshold
    // > 0) refuses NaN as well.
    if ((a.kind != 1 && a.kind != 2) || a.side < 0 || a.side > 4 || !(a.threshold > 0))
        return std::nullopt;
    return PriceAlert{AlertKind(a.kind), a.threshold, AlertSide(a.side)};
}

} // namespace

AlertQuote alertQuoteOf(const WatchRow& row) {
    return {row.name, row.symbol, row.price, row.currency, row.change, row.changePct};
}

PriceAlerts::PriceAlerts(Watchlist& watchlist, QObject* parent)
    : QObject(parent), watchlist_(watchlist) {
    connect(&watchlist_, &Watchlist::loaded, this, &PriceAlerts::reload);
    connect(watchlist_.refresher(), &QuoteRefresher::quoteDone, this, &PriceAlerts::check);
    connect(watchlist_.model(), &WatchlistModel::removed, this,
            [this](const QString& symbol) { alerts_.erase(symbol); });
}

std::optional<PriceAlert> PriceAlerts::alert(const QString& symbol) const {
    // After the watchlist changes server and before reload() runs, the map still holds the former
    // server's alerts, and the same symbol may be in both lists.
    if (server_ != watchlist_.server()) return std::nullopt;
    const auto it = alerts_.find(symbol);
    if (it == alerts_.end()) return std::nullopt;
    return it->second;
}

void PriceAlerts::setAlert(const QString& symbol, std::optional<PriceAlert> alert) {
    WatchlistModel* model = watchlist_.model();
    const int row = model->rowOf(symbol);
    if (row < 0) return;
    // In that same gap the old alerts are dropped first; otherwise the next reload() would find
    // the servers equal and write them under the new one.
    if (server_ != watchlist_.server()) {
        server_ = watchlist_.server();
        alerts_.clear();
    }
    store::Store* store = watchlist_.store();
    if (!alert) {
        alerts_.erase(symbol);
        if (store != nullptr) store->clearAlert(server_, ss(symbol));
    } else {
        // What the person sees now is not told again.
        PriceAlert kept =
            newAlert(alert->kind, alert->threshold, alertQuoteOf(model->rows()[std::size_t(row)]));
        alerts_[symbol] = kept;
        if (store != nullptr) store->setAlert(server_, toStore(symbol, kept));
    }
    showNote(symbol);
}

void PriceAlerts::reload() {
    // Each reload takes a new number, so only the latest one is applied: if reloads 4 and 5
    // overlap, the result of 4 finds generation_ at 5 and is dropped.
    const std::uint64_t generation = ++generation_;
    const std::string server = watchlist_.server();
    if (server != server_) {
        // The notes of the list shown before go with it.
        for (const auto& [symbol, alert] : alerts_)
            watchlist_.model()->setNote(symbol, {});
        alerts_.clear();
        server_ = server;
    }
    store::Store* store = watchlist_.store();
    if (store == nullptr) return;
    QObject* context = this;
    store->readAsync([context, this, generation, server](const store::Store& s) {
        auto stored = std::make_shared<std::vector<store::WatchAlert>>(s.alerts(server));
        uiDoFor(context, [this, generation, server, stored] {
            if (generation != generation_ || server != watchlist_.server()) return;
            // Starts from the stored alerts, then lets those in memory replace them: stored at 3
            // and in memory at 5 ends at 5, which is written back. This also keeps a side that
            // check() moved while the read was under way, so an older stored side cannot cause the
            // same notice twice.
            std::map<QString, PriceAlert> merged;
            for (const store::WatchAlert& a : *stored)
                if (auto alert = fromStore(a)) merged.emplace(qs(a.symbol), *alert);
            store::Store* store = watchlist_.store();
            // One set in this run before the store could keep it wins, and is kept now.
            for (const auto& [symbol, alert] : alerts_) {
                merged[symbol] = alert;
                if (store != nullptr) store->setAlert(server_, toStore(symbol, alert));
            }
            alerts_ = std::move(merged);
            for (const auto& [symbol, alert] : alerts_)
                showNote(symbol);
            emit loaded();
        });
    });
}

void PriceAlerts::check(const QuoteOutcome& outcome) {
    // A quote asked of one server may arrive after a switch to another; its base address must lead
    // to the same key as server_ before it can move an alert.
    if (!outcome.ok || server_ != watchlist_.server() || store::serverKey(outcome.base) != server_)
        return;
    const auto it = alerts_.find(outcome.symbol);
    if (it == alerts_.end()) return;
    PriceAlert& alert = it->second;
    const AlertQuote quote = alertQuoteOf(outcome.quote, outcome.symbol);
    const AlertStep step = stepAlert(alert, quote);
    // Saved on any change of side, not just on a crossing: a change alert going from Beyond back
    // to Within is silent, yet must be remembered for the next crossing to be told. It is done
    // before the signal, so listeners find the new side in place.
    if (step.side != alert.side) {
        alert.side = step.side;
        if (store::Store* store = watchlist_.store())
            store->setAlertSide(server_, ss(outcome.symbol), int(step.side));
    }
    if (step.crossed)
        emit crossed(outcome.symbol, alertNoticeSummary(quote),
                     alertNoticeBody(alert, step.side, quote));
}

void PriceAlerts::showNote(const QString& symbol) {
    const auto it = alerts_.find(symbol);
    // An empty text takes the note away, which is how setAlert() clears it after erasing the
    // alert; the map must be up to date before this is called.
    watchlist_.model()->setNote(symbol, it == alerts_.end() ? QString() : alertNote(it->second));
}

} // namespace vellmore::app
