/*
 * Places items left to right and breaks lines where the width runs out. One routine, arrange,
 * serves both measuring and placing: heightForWidth runs it without moving anything, and
 * setGeometry runs it again to place the items, so both break lines at the same points. Empty
 * items are skipped in the size calculations as well as in the placing. The layout owns its items.
 */
#include "widgets/flow_row.h"

#include <QWidget>

#include <algorithm>

namespace vellmore::app {

FlowRow::FlowRow(int spacing, QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

FlowRow::~FlowRow() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowRow::addItem(QLayoutItem* item) {
    items_.append(item);
}

int FlowRow::count() const {
    return int(items_.size());
}

QLayoutItem* FlowRow::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowRow::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowRow::expandingDirections() const {
    return {};
}

bool FlowRow::hasHeightForWidth() const {
    return true;
}

int FlowRow::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), true);
}

QSize FlowRow::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowRow::sizeHint() const {
    // Everything on one line.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        if (width > 0) width += spacing();
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, false);
}

int FlowRow::arrange(const QRect& rect, bool measureOnly) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // An item wider than the area is narrowed to it; the inner max covers margins wider than
        // rect.
        const int width = std::min(hint.width(), std::max(area.width(), 0));
        // The first item on a line never wraps. With an area 100 wide, a gap of 10 and items 40,
        // 40 and 30 wide, the second ends at 90 and the third would run from 100 to 130, so it
        // wraps.
        if (x > area.x() && x + width > area.x() + area.width()) {
            x = area.x();
            y += lineHeight + gap;
            lineHeight = 0;
        }
        if (!measureOnly) item->setGeometry(QRect(QPoint(x, y), QSize(width, hint.height())));
        x += width + gap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    // y already includes the top margin, so only the bottom one is added.
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace vellmore::app
