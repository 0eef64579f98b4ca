// The watchlist as a table: one row per watched symbol, in the user's order, with its last good
// quote as the server wrote it, when that quote was fetched, whether the last refresh failed,
// and the prices recorded for it.
//
// Columns: symbol; name; price with currency; the change with its percentage, an arrow and,
// while the ink theme is in force, a green or red ink; "as of HH:MM" (the date too when not
// today), followed by " · stale" once the quote is older than 15 minutes by the model's clock
// and by " · failed" while the last refresh failed;
// the trend, drawn by SparklineDelegate from PricesRole.
//
// A row whose last refresh failed keeps its last good values in a grey ink that still reads at
// 4.5:1; the error's text is its tooltip and is in the accessible description of its cells.
// Every data role is plain text; tooltips are in ToolTipTextRole, for WatchlistView to show as
// written (Qt's own tooltip role would be read as rich text).
//
// UI thread only. The model follows the clock by itself: once it has rows, a timer re-reads the
// age of the quotes every 30 seconds; tick() does it at once.
#pragma once

#include "client/client.h"
#include "company/company_matcher.h"

#include <QAbstractTableModel>
#include <QPolygonF>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vellmore::app {

using WallTime = std::chrono::system_clock::time_point;
using WallClock = std::function<WallTime()>;

// A quote older than this is stale.
inline constexpr std::chrono::minutes quoteStaleAfter{15};
// The prices kept per symbol; the oldest go first.
inline constexpr std::size_t watchedPricePoints = 500;

struct RecordedPrice {
    QString price; // as the server wrote it
    WallTime at;

    bool operator==(const RecordedPrice&) const = default;
};

struct WatchRow {
    QString symbol;
    QString name;
    QString price;
    QString currency;
    QString change;
    QString changePct;
    std::optional<WallTime> fetchedAt; // empty until a quote arrived
    QString error;                     // the last refresh's error; empty after a success
    std::vector<RecordedPrice> prices; // oldest first

    bool operator==(const WatchRow&) const = default;
};

class WatchlistModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column {
        SymbolColumn,
        NameColumn,
        PriceColumn,
        ChangeColumn,
        TimeColumn,
        TrendColumn,
        ColumnCount
    };
    enum Roles {
        SymbolRole = Qt::UserRole + 1, // the row's symbol, in every column
        DirectionRole,                 // Direction of the change, as int (change column)
        PricesRole,      // QPolygonF: (index, price) of the prices that read as numbers
        FailedRole,      // bool: the last refresh failed
        ToolTipTextRole, // the cell's tooltip as plain text (the view shows it as written)
    };

    // `clock` is the model's now; the system clock when empty.
    explicit WatchlistModel(WallClock clock = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces every row (a list read back from the store, or another server's).
    void setRows(std::vector<WatchRow> rows);
    const std::vector<WatchRow>& rows() const { return rows_; }
    QStringList symbols() const;
    // The row of `symbol`, or -1.
    int rowOf(const QString& symbol) const;
    // The companies the wire marks, in watchlist order.
    std::vector<WatchedCompany> companies() const;

    // Appends `symbol` when it is not listed; false when it was.
    bool add(const QString& symbol);
    // A fetched quote for a listed symbol: its fields become the row's, the error goes, and its
    // price is recorded. The row keeps its symbol. Nothing for a symbol not listed.
    void applyQuote(const QString& symbol, const Company& quote, WallTime at);
    // A failed refresh for a listed symbol: its last good values stay, greyed.
    void applyError(const QString& symbol, const QString& error, WallTime at);
    // Moves row `from` to index `to` of the list as it is after the move.
    bool moveRow(int from, int to);
    // Removes the row; its symbol is no longer watched.
    bool removeAt(int row);

    WallTime now() const;
    // Replaces the clock (empty: the system clock) and re-reads the ages.
    void setClock(WallClock clock);
    // Re-reads the age of every quote ("stale" may come or go).
    void tick();
    // A short note shown after the time of the quote of `symbol` ("alert ±3 %"); empty for
    // none. Notes stay when the rows are replaced.
    void setNote(const QString& symbol, const QString& note);

  signals:
    // The user's order changed (moveRow); `symbols` is the whole new order.
    void orderChanged(const QStringList& symbols);
    // A row was removed by removeAt.
    void removed(const QString& symbol);
    // A symbol came or went, or a company's name changed: what the wire matches changed.
    void companiesChanged();

  private:
    QString timeText(const WatchRow& row) const;
    QString trendDescription(const WatchRow& row) const;
    void followClock();

    WallClock clock_;
    std::vector<WatchRow> rows_;
    std::map<QString, QString> notes_; // by symbol
    QTimer ageTimer_;
};

} // namespace vellmore::app
