// Draws a small line of a row's recorded prices in an item view cell: the prices, evenly spaced
// left to right, scaled between their lowest and highest, with a dot on the latest. Nothing is
// drawn until two prices exist. The cell's texts (display, accessible) come from the model as
// usual; this only paints.
#pragma once

#include <QStyledItemDelegate>

namespace vellmore::app {

class SparklineDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // `pricesRole` answers a QPolygonF of (index, price); `greyRole` answers true for a row drawn
    // grey.
    SparklineDelegate(int pricesRole, int greyRole, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The points of `prices` in `area`, as painted; empty for fewer than two prices.
    static QPolygonF linePoints(const QPolygonF& prices, const QRectF& area);

  private:
    int pricesRole_;
    int greyRole_;
};

} // namespace vellmore::app
