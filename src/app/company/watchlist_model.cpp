/*
 * Keeps the watched rows in memory and answers a view's questions about them, role by role. Quotes
 * stay text as received; numbers are read from them only for the trend's points and the change's
 * direction. Changes to quotes and notes find their row by symbol, so a late answer for a removed
 * symbol has no effect on the rows. Structural changes run between Qt's begin and end calls, and
 * the model's own signals follow once the rows are consistent again. Age is never stored: it is
 * worked out from the clock at each request, and a timer makes views ask again.
 */
#include "company/watchlist_model.h"

#include "company/quote_change.h"

#include <QApplication>
#include <QBrush>
#include <QDateTime>
#include <QLocale>
#include <QPalette>

#include <algorithm>

namespace vellmore::app {

namespace {

// A quote that passes quoteStaleAfter may go on looking fresh for about this long, until the next
// tick.
constexpr std::chrono::seconds ageInterval{30};

QDateTime localTime(WallTime t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count());
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// "09:12" today, "14 Dec 09:12" on another day.
QString clockText(WallTime at, WallTime now) {
    // The calendar dates in local time are compared, not the hours between: a quote from 23:50
    // read at 00:10 already shows its date.
    const QDateTime when = localTime(at);
    // The C locale keeps the month names English whatever the user's settings.
    const QLocale c = QLocale::c();
    if (when.date() == localTime(now).date()) return c.toString(when, QStringLiteral("HH:mm"));
    return c.toString(when, QStringLiteral("d MMM HH:mm"));
}

QString priceText(const WatchRow& row) {
    if (row.currency.isEmpty()) return row.price;
    if (row.price.isEmpty()) return row.currency;
    return row.price + QStringLiteral(" ") + row.currency;
}

QColor greyInk() {
    // Asked of the palette on each call, so a changed palette counts from the next paint.
    return QApplication::palette().color(QPalette::Active, QPalette::PlaceholderText);
}

} // namespace

WatchlistModel::WatchlistModel(WallClock clock, QObject* parent)
    : QAbstractTableModel(parent), clock_(std::move(clock)) {
    // Only set up here; followClock() starts it when the first row arrives.
    ageTimer_.setInterval(ageInterval);
    connect(&ageTimer_, &QTimer::timeout, this, &WatchlistModel::tick);
}

WallTime WatchlistModel::now() const {
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

void WatchlistModel::setClock(WallClock clock) {
    clock_ = std::move(clock);
    tick();
}

int WatchlistModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int WatchlistModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Joins the parts that apply. A quote fetched at 09:12 and read at 09:30 is 18 minutes old and
// gives "as of 09:12 · stale"; at exactly 15 minutes it is not stale yet. A symbol whose first
// fetch failed has no time and shows "failed" alone.
QString WatchlistModel::timeText(const WatchRow& row) const {
    QStringList parts;
    if (row.fetchedAt) {
        // Read once, so the date shown and the staleness are judged at the same instant.
        const WallTime n = now();
        parts << QStringLiteral("as of ") + clockText(*row.fetchedAt, n);
        if (n - *row.fetchedAt > quoteStaleAfter) parts << QStringLiteral("stale");
    }
    // Said in words too, not by the grey alone.
    if (!row.error.isEmpty()) parts << QStringLiteral("failed");
    if (const auto note = notes_.find(row.symbol); note != notes_.end()) parts << note->second;
    return parts.join(QStringLiteral(" · "));
}

QString WatchlistModel::trendDescription(const WatchRow& row) const {
    if (row.prices.size() < 2) return {};
    const RecordedPrice& first = row.prices.front();
    const RecordedPrice& last = row.prices.back();
    const WallTime n = now();
    // All four values go into one arg() call, so a percent sign inside a price is not taken for a
    // place marker.
    return QStringLiteral("From %1 at %2 to %3 at %4")
        .arg(first.price, clockText(first.at, n), last.price, clockText(last.at, n));
}

QVariant WatchlistModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
    const WatchRow& row = rows_[std::size_t(index.row())];
    const int column = index.column();
    const bool failed = !row.error.isEmpty();
    // Taken from the change alone; the percentage has no say in the arrow or the ink.
    const Direction direction = changeDirection(row.change);

    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (column) {
        case SymbolColumn:
            return row.symbol;
        case NameColumn:
            return row.name;
        case PriceColumn:
            return priceText(row);
        case ChangeColumn:
            // Spoken: the word for the arrow, then the values as written.
            if (role == Qt::AccessibleTextRole && direction != Direction::Unknown)
                return directionWord(direction) + QStringLiteral(", ") +
                       changeValues(row.change, row.changePct);
            return changeText(row.change, row.changePct);
        case TimeColumn:
            return timeText(row);
        case TrendColumn:
            // The trend cell has no display text because it is drawn from PricesRole; a screen
            // reader still needs something to say.
            if (role == Qt::AccessibleTextRole)
                return row.prices.size() < 2 ? QStringLiteral("No trend yet")
                                             : QStringLiteral("Trend");
            return {};
        default:
            return {};
        }
    case Qt::AccessibleDescriptionRole: {
        QStringList parts;
        // Added in every column, so a screen reader learns of the failure from whichever cell it
        // is on. The trend cell goes on to describe its prices.
        if (failed) parts << QStringLiteral("Refresh failed: ") + row.error;
        if (column == TrendColumn) {
            const QString trend = trendDescription(row);
            if (!trend.isEmpty()) parts << trend;
        }
        return parts.join(QStringLiteral(". "));
    }
    case ToolTipTextRole:
        // The error takes the place of the trend here, while the accessible description gives
        // both.
        if (failed) return row.error;
        if (column == TrendColumn) return trendDescription(row);
        return {};
    case Qt::ForegroundRole:
        // Grey wins over the red or green, so a change left from an older quote doesn't look
        // current. An empty result leaves the colour to the view.
        if (failed) return QBrush(greyInk());
        if (column == ChangeColumn && inkThemeInForce()) {
            const QColor ink = changeInk(direction);
            if (ink.isValid()) return QBrush(ink);
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == PriceColumn || column == ChangeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case SymbolRole:
        return row.symbol;
    case DirectionRole:
        return int(direction);
    case FailedRole:
        return failed;
    case PricesRole: {
        QPolygonF points;
        // The x value is the number of points so far, not the index in prices, so a price that
        // can't be read leaves no gap: with the middle one of three unreadable, the others get x 0
        // and 1.
        for (const RecordedPrice& p : row.prices)
            if (const auto v = readQuoteNumber(p.price)) points << QPointF(points.size(), *v);
        return points;
    }
    default:
        return {};
    }
}

QVariant WatchlistModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case SymbolColumn:
        return QStringLiteral("Symbol");
    case NameColumn:
        return QStringLiteral("Name");
    case PriceColumn:
        return QStringLiteral("Price");
    case ChangeColumn:
        return QStringLiteral("Change");
    case TimeColumn:
        return QStringLiteral("As of");
    case TrendColumn:
        return QStringLiteral("Trend");
    default:
        return {};
    }
}

Qt::ItemFlags WatchlistModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// A note may be set for a symbol that isn't listed; it is kept and shows once a row with that
// symbol exists. Setting the same note again, or clearing one that isn't there, sends no signal.
void WatchlistModel::setNote(const QString& symbol, const QString& note) {
    if (note.isEmpty()) {
        if (notes_.erase(symbol) == 0) return;
    } else {
        // This creates an empty entry for a new symbol, which can't equal the note, as empty notes
        // were dealt with above.
        auto& kept = notes_[symbol];
        if (kept == note) return;
        kept = note;
    }
    const int row = rowOf(symbol);
    if (row >= 0) emit dataChanged(index(row, TimeColumn), index(row, TimeColumn));
}

void WatchlistModel::setRows(std::vector<WatchRow> rows) {
    // A reset makes views drop their selection and persistent indexes, so smaller changes use the
    // insert, move and remove calls instead.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    followClock();
    // Sent after the reset has ended, as listeners read companies() straight away.
    emit companiesChanged();
}

QStringList WatchlistModel::symbols() const {
    QStringList out;
    out.reserve(qsizetype(rows_.size()));
    for (const WatchRow& r : rows_)
        out << r.symbol;
    return out;
}

int WatchlistModel::rowOf(const QString& symbol) const {
    // An exact, case-sensitive comparison.
    const auto it = std::find_if(rows_.begin(), rows_.end(),
                                 [&](const WatchRow& r) { return r.symbol == symbol; });
    return it == rows_.end() ? -1 : int(it - rows_.begin());
}

std::vector<WatchedCompany> WatchlistModel::companies() const {
    std::vector<WatchedCompany> out;
    out.reserve(rows_.size());
    for (const WatchRow& r : rows_)
        out.push_back({r.symbol, r.name});
    return out;
}

bool WatchlistModel::add(const QString& symbol) {
    if (symbol.isEmpty() || rowOf(symbol) >= 0) return false;
    const int at = int(rows_.size());
    beginInsertRows({}, at, at);
    // Only the symbol is set. With no fetch time the time cell has no "as of" until applyQuote()
    // fills the row.
    rows_.push_back(WatchRow{symbol, {}, {}, {}, {}, {}, std::nullopt, {}, {}});
    endInsertRows();
    followClock();
    emit companiesChanged();
    return true;
}

void WatchlistModel::applyQuote(const QString& symbol, const Company& quote, WallTime at) {
    const int r = rowOf(symbol);
    if (r < 0) return;
    WatchRow& row = rows_[std::size_t(r)];
    // Kept for the comparison at the end: stories are matched by symbol and name, so a new price
    // alone must not cause a new match.
    const QString oldName = row.name;
    row.name = qs(quote.Name);
    row.price = qs(quote.Price);
    row.currency = qs(quote.Currency);
    row.change = qs(quote.Change);
    row.changePct = qs(quote.ChangePct);
    row.fetchedAt = at;
    row.error.clear();
    // Recorded even when it equals the last price or isn't a number; PricesRole leaves out what it
    // can't read.
    row.prices.push_back({row.price, at});
    // Usually one price goes, the 501st pushing out the first. setRows() doesn't trim, so a longer
    // history is cut here: 520 loaded and one added drop the oldest 21.
    if (row.prices.size() > watchedPricePoints)
        row.prices.erase(row.prices.begin(),
                         row.prices.begin() +
                             std::ptrdiff_t(row.prices.size() - watchedPricePoints));
    emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
    if (row.name != oldName) emit companiesChanged();
}

void WatchlistModel::applyError(const QString& symbol, const QString& error, WallTime /*at*/) {
    const int r = rowOf(symbol);
    if (r < 0) return;
    // The fetch time stays too, so the age goes on counting from the last good quote.
    rows_[std::size_t(r)].error = error;
    emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
}

bool WatchlistModel::moveRow(int from, int to) {
    const int n = int(rows_.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return false;
    // Qt counts the destination before the move: moving down lands before row to + 1.
    if (!beginMoveRows({}, from, from, {}, to > from ? to + 1 : to)) return false;
    WatchRow moved = std::move(rows_[std::size_t(from)]);
    rows_.erase(rows_.begin() + from);
    // The index needs no correction after the erase, because it already means the place in the
    // finished list.
    rows_.insert(rows_.begin() + to, std::move(moved));
    endMoveRows();
    emit orderChanged(symbols());
    return true;
}

bool WatchlistModel::removeAt(int row) {
    if (row < 0 || row >= int(rows_.size())) return false;
    beginRemoveRows({}, row, row);
    // Copied before the row is erased, since the signal below still needs it.
    const QString symbol = rows_[std::size_t(row)].symbol;
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    followClock();
    emit removed(symbol);
    emit companiesChanged();
    return true;
}

void WatchlistModel::tick() {
    if (rows_.empty()) return;
    const int last = int(rows_.size()) - 1;
    // The trend column is included because its description holds clock texts, which gain a date
    // once midnight has passed. The check for no rows keeps the last index from being -1.
    emit dataChanged(index(0, TimeColumn), index(last, TrendColumn));
}

// Called whenever rows come or go. A running timer is left alone, since starting it again would
// begin the 30 seconds anew and symbols added in a row would keep putting off the next tick.
void WatchlistModel::followClock() {
    if (rows_.empty())
        ageTimer_.stop();
    else if (!ageTimer_.isActive())
        ageTimer_.start();
}

} // namespace vellmore::app
