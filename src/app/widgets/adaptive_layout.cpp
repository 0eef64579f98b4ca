/*
 * Switches between a wide and a narrow arrangement by showing, hiding and resizing child widgets
 * whenever Qt hands the layout a new rectangle. The order of addItem calls matters: item 0 is the
 * wide arrangement and the later ones make up the narrow one. The layout owns its items and
 * deletes them in its destructor.
 */
#include "widgets/adaptive_layout.h"

#include <QWidget>

namespace vellmore::app {

namespace {
constexpr QSize minimumArea{320, 480};
}

AdaptiveLayout::AdaptiveLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

AdaptiveLayout::~AdaptiveLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void AdaptiveLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* AdaptiveLayout::itemAt(int index) const {
    return items_.value(index);
}

QLayoutItem* AdaptiveLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int AdaptiveLayout::count() const {
    return int(items_.size());
}

QSize AdaptiveLayout::sizeHint() const {
    QSize hint = minimumArea;
    for (QLayoutItem* item : items_)
        hint = hint.expandedTo(item->sizeHint());
    return hint;
}

QSize AdaptiveLayout::minimumSize() const {
    return minimumArea;
}

Qt::Orientations AdaptiveLayout::expandingDirections() const {
    return Qt::Horizontal | Qt::Vertical;
}

void AdaptiveLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const bool wide = isWide(rect.width());
    for (int i = 0; i < items_.size(); ++i) {
        QWidget* w = items_[i]->widget();
        if (w == nullptr) continue;
        // At width 719 wide is false, so item 0 gives true == false and hides, while item 1 gives
        // false == false and shows.
        const bool show = (i == 0) == wide;
        if (show) {
            w->show();
            w->resize(rect.size());
            w->move(rect.topLeft());
        } else {
            w->hide();
            w->resize(0, 0);
        }
    }
}

} // namespace vellmore::app
