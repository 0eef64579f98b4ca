/*
 * Paints a table cell in two layers: the style draws the usual cell without its text, then the
 * price line goes on top. The geometry is worked out by a static function that needs no painter,
 * and paint() only adds the ink and the dot.
 */
#include "company/sparkline_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

namespace vellmore::app {

namespace {

constexpr int lineWidth = 96;
constexpr qreal dotRadius = 2.0;

} // namespace

SparklineDelegate::SparklineDelegate(int pricesRole, int greyRole, QObject* parent)
    : QStyledItemDelegate(parent), pricesRole_(pricesRole), greyRole_(greyRole) {}

// Only the y of each price is used; x comes from its position in the list. In an area 90 wide,
// four prices stand 30 apart.
QPolygonF SparklineDelegate::linePoints(const QPolygonF& prices, const QRectF& area) {
    QPolygonF out;
    if (prices.size() < 2 || area.width() <= 0 || area.height() <= 0) return out;
    qreal lo = prices.front().y(), hi = lo;
    for (const QPointF& p : prices) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    const qreal span = hi - lo;
    const qreal step = area.width() / qreal(prices.size() - 1);
    out.reserve(prices.size());
    for (qsizetype i = 0; i < prices.size(); ++i) {
        // A flat series runs through the middle.
        const qreal y = span > 0 ? area.bottom() - (prices[i].y() - lo) / span * area.height()
                                 : area.center().y();
        out << QPointF(area.left() + step * qreal(i), y);
    }
    return out;
}

void SparklineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Without this the style would write the display text under the line. Background, selection
    // and focus are still drawn, even for a row with too few prices.
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QPolygonF prices = index.data(pricesRole_).value<QPolygonF>();
    // A fifth of the row's height, at least 3 pixels: 20 gives 4, and 15 or less gives 3.
    const qreal pad = std::max<qreal>(3, option.rect.height() / 5.0);
    const QRectF area = QRectF(option.rect).adjusted(pad, pad, -pad, -pad);
    const QPolygonF line = linePoints(prices, area);
    if (line.isEmpty()) return;

    QColor ink;
    // Selection comes before grey, as the placeholder ink is not meant for the highlight
    // background.
    if (option.state & QStyle::State_Selected)
        ink = option.palette.color(QPalette::HighlightedText);
    else if (index.data(greyRole_).toBool())
        ink = option.palette.color(QPalette::PlaceholderText);
    else
        ink = option.palette.color(QPalette::Text);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPolyline(line);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ink);
    painter->drawEllipse(line.back(), dotRadius, dotRadius);
    painter->restore();
}

QSize SparklineDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Widens the column's hint for the line but keeps a longer text's width.
    s.setWidth(std::max(s.width(), lineWidth));
    return s;
}

} // namespace vellmore::app
