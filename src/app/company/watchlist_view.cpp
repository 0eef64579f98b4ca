/*
 * Turns mouse and key input on a table into requests given as row numbers, without changing the
 * model. A press records the row, movement past the drag distance starts a drag, and the release
 * becomes either a move or a click. The press, drag and drop fields carry that state between the
 * mouse handlers, and paintEvent reads them to draw the landing line.
 */
#include "company/watchlist_view.h"

#include "widgets/plain_tooltip.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace vellmore::app {

WatchlistView::WatchlistView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own item dragging stays off, as the mouse handlers below do the dragging.
    setDragEnabled(false);
    setShowGrid(false);
    setWordWrap(false);
    // Tab moves the focus out of the table instead of from cell to cell.
    setTabKeyNavigation(false);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setHighlightSections(false);
    setAccessibleName(QStringLiteral("Watchlist"));
    setAccessibleDescription(
        QStringLiteral("Enter loads the symbol. Alt+Up and Alt+Down move it, Delete removes it."));
}

// Points outside the rows are clamped: above the viewport gives row 0, and the blank space below
// five rows gives row 4. Only an empty or absent model gives -1.
int WatchlistView::dropRowAt(const QPoint& pos) const {
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0) return -1;
    if (pos.y() < 0) return 0;
    const int row = rowAt(pos.y());
    return row < 0 ? rows - 1 : row;
}

void WatchlistView::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad carries KeypadModifier, which would fail the comparisons with
    // NoModifier below.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    const int key = event->key();
    if (modifiers == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        const int to = key == Qt::Key_Up ? row - 1 : row + 1;
        // The test of row matters for Alt+Down without a current row, where -1 + 1 would pass as
        // target 0. At either end of the list the key is still accepted but moves nothing.
        if (row >= 0 && to >= 0 && to < model()->rowCount()) emit moveRequested(row, to);
        event->accept();
        return;
    }
    if (modifiers == Qt::NoModifier && key == Qt::Key_Delete) {
        if (row >= 0) emit removeRequested(row);
        event->accept();
        return;
    }
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (row >= 0) {
            selectRow(row);
            emit chosen(row);
        }
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void WatchlistView::mousePressEvent(QMouseEvent* event) {
    // Clears what an earlier press may have left, and so must run before pressedRow_ is set. A
    // press with another button or on blank space leaves it at -1, which rules out both drag and
    // click.
    endDrag();
    const QModelIndex index = indexAt(event->position().toPoint());
    pressedRow_ = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    pressPos_ = event->position().toPoint();
    QTableView::mousePressEvent(event);
}

void WatchlistView::mouseMoveEvent(QMouseEvent* event) {
    if (pressedRow_ >= 0 && (event->buttons() & Qt::LeftButton)) {
        const QPoint pos = event->position().toPoint();
        // With a drag distance of 10, moving 6 across and 4 down is enough. Once started, the drag
        // goes on even if the pointer returns to where it was pressed.
        if (!dragging_ &&
            (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
            dragging_ = true;
            viewport()->setCursor(Qt::ClosedHandCursor);
        }
        if (dragging_) {
            dropRow_ = dropRowAt(pos);
            viewport()->update();
            // The base class does not see moves during a drag, so they cannot change the
            // selection.
            event->accept();
            return;
        }
    }
    QTableView::mouseMoveEvent(event);
}

void WatchlistView::mouseReleaseEvent(QMouseEvent* event) {
    // Copied first because endDrag resets pressedRow_ to -1.
    const int pressed = pressedRow_;
    if (dragging_ && event->button() == Qt::LeftButton) {
        const int to = dropRowAt(event->position().toPoint());
        endDrag();
        if (pressed >= 0 && to >= 0 && to != pressed) emit moveRequested(pressed, to);
        event->accept();
        return;
    }
    pressedRow_ = -1;
    QTableView::mouseReleaseEvent(event);
    // A click counts only if it ends on the row where it began.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && pressed >= 0 && index.isValid() &&
        index.row() == pressed)
        emit chosen(pressed);
}

void WatchlistView::endDrag() {
    if (dragging_) viewport()->unsetCursor();
    dragging_ = false;
    dropRow_ = -1;
    pressedRow_ = -1;
    viewport()->update();
}

// A cell without text hides any tooltip still showing. The base class is not asked for tooltips,
// so with no role set there are none.
bool WatchlistView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text =
        index.isValid() && toolTipRole_ >= 0 ? index.data(toolTipRole_).toString() : QString();
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), plainToolTip(text), viewport(), visualRect(index));
    return true;
}

void WatchlistView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (!dragging_ || dropRow_ < 0 || pressedRow_ < 0 || dropRow_ == pressedRow_) return;
    // Where the row will land: above the target row when moving up, below it when moving down.
    const int top = rowViewportPosition(dropRow_);
    // The target is an index after the move. With rows 30 high and no scrolling, moving row 1 to 3
    // draws at 90 + 30 - 1 = 119, under row 3, while moving row 4 to 2 draws at 60, above row 2.
    const int y = dropRow_ < pressedRow_ ? top : top + rowHeight(dropRow_) - 1;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}

} // namespace vellmore::app
