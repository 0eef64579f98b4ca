#include "wire/story_list.h"

#include "company/watchlist.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "wire/narrow_pages.h"
#include "wire/story_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <optional>

namespace vellmore::app {

namespace {

// Rows laid out per pass of the event loop: a batch of rows whose titles all wrap measures in
// a few milliseconds, and rows already measured at the width cost next to nothing.
constexpr int layoutBatch = 100;

} // namespace

StoryListView::StoryListView(std::function<void(int)> open, QWidget* parent)
    : QListView(parent), open_(std::move(open)) {
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::Batched);
    setBatchSize(layoutBatch);
    setWordWrap(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void StoryListView::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (quiet_ || selected.indexes().isEmpty()) return;
                openRow(selected.indexes().first().row());
            });
}

void StoryListView::openRow(int row) {
    if (row < 0 || row >= model()->rowCount()) return;
    open_(row);
}

void StoryListView::showOpen(int row) {
    const QModelIndex index = row >= 0 ? model()->index(row, 0) : QModelIndex();
    quiet_ = true;
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel()->clearSelection();
    }
    quiet_ = false;
}

StoryListView::Place StoryListView::place() const {
    Place p;
    p.value = verticalScrollBar()->value();
    const QModelIndex top = indexAt(QPoint(1, 0));
    if (top.isValid()) {
        p.topId = top.data(StoryListModel::IdRole).toLongLong();
        p.offset = visualRect(top).top();
        p.onRow = true;
    }
    return p;
}

void StoryListView::restorePlace(const Place& p) {
    executeDelayedItemsLayout();
    QScrollBar* bar = verticalScrollBar();
    if (p.value == 0) {
        bar->setValue(0);
        return;
    }
    if (p.onRow) {
        const QModelIndexList found = model()->match(model()->index(0, 0), StoryListModel::IdRole,
                                                     p.topId, 1, Qt::MatchExactly);
        if (!found.isEmpty()) {
            bar->setValue(bar->value() + visualRect(found.first()).top() - p.offset);
            return;
        }
    }
    bar->setValue(p.value);
}

void StoryListView::keyPressEvent(QKeyEvent* event) {
    // The move a browsing key makes, or none.
    const auto browsingMove = [](int key) -> std::optional<CursorAction> {
        switch (key) {
        case Qt::Key_Up:
            return MoveUp;
        case Qt::Key_Down:
            return MoveDown;
        case Qt::Key_PageUp:
            return MovePageUp;
        case Qt::Key_PageDown:
            return MovePageDown;
        case Qt::Key_Home:
            return MoveHome;
        case Qt::Key_End:
            return MoveEnd;
        default:
            return std::nullopt;
        }
    };
    if (browsing_ && state() != EditingState) {
        if (const auto move = browsingMove(event->key())) {
            const QModelIndex next = moveCursor(*move, event->modifiers());
            if (next.isValid() && next != currentIndex()) {
                selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
                scrollTo(next);
            }
            event->accept();
            return;
        }
    }
    // With nothing selected yet, the first Up or Down selects (and opens) the row the keyboard
    // is on instead of passing over it.
    const bool upDown = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (upDown && event->modifiers() == Qt::NoModifier && currentIndex().isValid() &&
        !selectionModel()->hasSelection()) {
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                       (browsing_ && event->key() == Qt::Key_Space);
    if (enter && state() != EditingState && currentIndex().isValid() &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const QModelIndex current = currentIndex();
        // Selecting a row opens it; a row already selected opens again.
        if (selectionModel()->isSelected(current)) {
            openRow(current.row());
        } else {
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
        }
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags StoryListView::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    // In a browsing list, keys (typed text searching for a row included) select nothing.
    if (browsing_ && (event == nullptr || event->type() == QEvent::KeyPress))
        return QItemSelectionModel::NoUpdate;
    return QListView::selectionCommand(index, event);
}

void StoryListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    pressed_ =
        event->button() == Qt::LeftButton && index.isValid() && selectionModel()->isSelected(index)
            ? QPersistentModelIndex(index)
            : QPersistentModelIndex();
    QListView::mousePressEvent(event);
}

void StoryListView::mouseReleaseEvent(QMouseEvent* event) {
    const QPersistentModelIndex pressed = pressed_;
    pressed_ = QPersistentModelIndex();
    QListView::mouseReleaseEvent(event);
    // A click on the row that was already selected opens it again.
    if (pressed.isValid() && event->button() == Qt::LeftButton &&
        indexAt(event->position().toPoint()) == pressed && selectionModel()->isSelected(pressed))
        openRow(pressed.row());
}

void StoryListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    const QWidget* win = window();
    if (!newShown_ || model() == nullptr || !win->isVisible() || win->isMinimized()) return;
    const int bottom = viewport()->height();
    for (QModelIndex index = indexAt(QPoint(1, 0)); index.isValid();
         index = index.siblingAtRow(index.row() + 1)) {
        if (visualRect(index).top() >= bottom) break;
        if (index.data(StoryListModel::NewRole).toBool())
            newShown_(index.data(StoryListModel::IdRole).toLongLong());
    }
}

void StoryListView::doItemsLayout() {
    // The first batch is laid out at once, the others between events: it holds as many rows as
    // the viewport can show (each row is at least a line of text tall), so that a long feed's
    // first paint measures what is on screen and not a whole batch.
    const int line = std::max(1, fontMetrics().height());
    setBatchSize(std::clamp(viewport()->height() / line + 1, 1, layoutBatch));
    QListView::doItemsLayout();
    setBatchSize(layoutBatch);
}

void StoryListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Lay the rows out for the new width before the next paint rather than a moment after it,
    // so rows are never painted with heights measured for another width.
    executeDelayedItemsLayout();
}

StoryListView* newStoryList(vellmoreUI& ui, WireLayout layout) {
    const bool narrow = layout == WireLayout::Narrow;
    vellmoreUI* state = &ui;
    auto* list = new StoryListView([state, narrow](int i) {
        if (i < 0 || std::size_t(i) >= state->rows.size()) return;
        QWidget* focused = QApplication::focusWidget();
        open(*state, narrow, state->rows[std::size_t(i)]);
        showOpenRow(*state, i);
        // The list that had the keyboard is now covered by the story page: the keyboard moves
        // to the page, where Escape, Alt+Left and Backspace lead back.
        if (narrow && focused == state->narrowList && state->story->isVisible())
            focusStoryPage(*state);
    });
    // The model lives with the rows it reads, longer than either list.
    if (ui.rowsModel == nullptr) {
        ui.rowsModel = new StoryListModel(*ui.state, ui.readMarks, ui.state.get());
        if (ui.watchlist != nullptr) ui.rowsModel->setWatchMarks(ui.watchlist->watchMarks());
        if (ui.kept != nullptr) ui.rowsModel->setKept(ui.kept);
    }
    list->setBrowsing(narrow);
    WireState* wire = ui.state.get();
    list->setNewShown([wire](qint64 id) { wire->newShown(id); });
    auto* delegate = new StoryDelegate(list);
    list->setItemDelegate(delegate);
    list->setModel(ui.rowsModel);
    QObject::connect(ui.rowsModel, &QAbstractItemModel::modelReset, delegate,
                     &StoryDelegate::clearCache);
    // One name for both: only the arrangement on screen is in the accessibility tree.
    list->setAccessibleName(QStringLiteral("Releases"));
    return list;
}

void showOpenRow(vellmoreUI& ui, int row) {
    if (row < 0 && ui.currentID != 0) {
        const auto it = std::find_if(ui.rows.begin(), ui.rows.end(),
                                     [&](const Story& s) { return s.ID == ui.currentID; });
        if (it != ui.rows.end()) row = int(it - ui.rows.begin());
    }
    for (QListView* list : {ui.narrowList, ui.wideList})
        if (auto* view = qobject_cast<StoryListView*>(list)) view->showOpen(row);
}

} // namespace vellmore::app
