// The price alerts of the watchlist: at most one per watched symbol, checked against every
// quote the watchlist's refresh brings (QuoteRefresher::quoteDone), with one notice per
// crossing (see price_alert.h). Kept in the store with the watchlist, per server, the side of
// each threshold included, so a crossing told in one run is not told again in the next. Shown
// in the watchlist's table as a note beside the time of the quote. None until the person sets
// one. UI thread only.
#pragma once

#include "company/price_alert.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <string>

namespace vellmore::app {

class Watchlist;
struct QuoteOutcome;
struct WatchRow;

// The alert's view of a watched row's quote.
AlertQuote alertQuoteOf(const WatchRow& row);

class PriceAlerts final : public QObject {
    Q_OBJECT

  public:
    // Follows `watchlist` (which outlives it): its store, its server and its quotes.
    explicit PriceAlerts(Watchlist& watchlist, QObject* parent = nullptr);

    std::optional<PriceAlert> alert(const QString& symbol) const;
    // Sets the alert of a watched symbol (nothing for one not watched), its side taken from the
    // quote on show; an empty alert removes it.
    void setAlert(const QString& symbol, std::optional<PriceAlert> alert);

  signals:
    // A quote crossed an alert's threshold: the notice to send, plain text.
    void crossed(const QString& symbol, const QString& summary, const QString& body);
    // The current server's alerts were read back from the store.
    void loaded();

  private:
    void reload();
    void check(const QuoteOutcome& outcome);
    void showNote(const QString& symbol);

    Watchlist& watchlist_;
    std::string server_;                   // whose alerts alerts_ holds
    std::map<QString, PriceAlert> alerts_; // by symbol
    std::uint64_t generation_ = 0;
};

} // namespace vellmore::app
