#include "screens/story_list.h"

#include "shell/theme.h"
#include "shell/vellmore_ui.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <limits>
#include <optional>

namespace vellmore::app {

namespace {

// Rows laid out per pass of the event loop: a batch of rows whose titles all wrap measures in
// a few milliseconds, and rows already measured at the width cost next to nothing.
constexpr int layoutBatch = 100;

struct RowLayout {
    QFont labelFont;
    QFont titleFont;
    int padding;
};

RowLayout rowLayout(const QStyleOptionViewItem& option) {
    RowLayout l{option.font, option.font, themePadding()};
    l.labelFont.setBold(true);
    return l;
}

// The width the texts of a row get in a view `rowWidth` wide; paint and measure both use it.
int textWidth(int rowWidth, int padding) {
    return std::max(rowWidth - padding * 4, 1);
}

// Height of `text` wrapped at `width` in `font`.
int wrappedHeight(const QString& text, const QFont& font, int width) {
    const QFontMetrics fm(font);
    const QRect r = fm.boundingRect(
        QRect(0, 0, std::max(width, 1), std::numeric_limits<int>::max() / 2),
        Qt::TextWordWrap | Qt::AlignLeft, text.isEmpty() ? QStringLiteral(" ") : text);
    return r.height();
}

// Height of `text` at `width` when its single-line width is `natural`: one line when it fits.
int textHeight(const QString& text, int natural, const QFont& font, int width) {
    if (natural <= width && !text.contains(QLatin1Char('\n'))) return QFontMetrics(font).height();
    return wrappedHeight(text, font, width);
}

int singleLineWidth(const QString& text, const QFont& font) {
    return QFontMetrics(font).horizontalAdvance(text);
}

} // namespace

StoryListModel::StoryListModel(const std::vector<Story>* rows, QObject* parent)
    : QAbstractListModel(parent), rows_(rows) {}

int StoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_->size());
}

QVariant StoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= rows_->size()) return {};
    const Story& s = (*rows_)[std::size_t(index.row())];
    switch (role) {
    case LabelRole:
        return qs(s.Label);
    case TitleRole:
        return qs(s.Title);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return qs(s.Label) + QStringLiteral("\n") + qs(s.Title);
    default:
        return {};
    }
}

void StoryListModel::refresh() {
    beginResetModel();
    endResetModel();
}

StoryDelegate::StoryDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void StoryDelegate::clearCache() {
    cache_.clear();
}

StoryDelegate::Measure& StoryDelegate::measureOf(std::size_t row) const {
    const std::size_t chunk = row / chunkRows;
    if (chunk >= cache_.size()) cache_.resize(chunk + 1);
    if (!cache_[chunk]) cache_[chunk] = std::make_unique<Measure[]>(chunkRows);
    return cache_[chunk][row % chunkRows];
}

void StoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    // The keyboard's row, when the list has focus: a frame, so browsing is visible.
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = option.rect.adjusted(1, 1, -1, -2);
        focus.backgroundColor = option.palette.color(
            (opt.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Base);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }

    const RowLayout l = rowLayout(option);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor ink = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const int width = textWidth(option.rect.width(), l.padding);
    const QRect area(option.rect.left() + l.padding * 2, option.rect.top() + l.padding, width,
                     option.rect.height() - l.padding * 2);
    const QString label = index.data(StoryListModel::LabelRole).toString();
    const QString title = index.data(StoryListModel::TitleRole).toString();

    painter->save();
    painter->setPen(ink);
    painter->setFont(l.labelFont);
    const int labelHeight = wrappedHeight(label, l.labelFont, width);
    painter->drawText(QRect(area.left(), area.top(), width, labelHeight),
                      Qt::TextWordWrap | Qt::AlignLeft, label);
    painter->setFont(l.titleFont);
    const int top = area.top() + labelHeight + l.padding / 2;
    painter->drawText(QRect(area.left(), top, width, area.bottom() - top + 1),
                      Qt::TextWordWrap | Qt::AlignLeft, title);
    // A hairline between rows.
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

QSize StoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const RowLayout l = rowLayout(option);
    // A list row is as wide as the view's viewport (the view maps every row to that width).
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int rowWidth = view ? view->viewport()->width() : 400;
    const int width = textWidth(rowWidth, l.padding);
    if (cacheFont_ != option.font) {
        cache_.clear();
        cacheFont_ = option.font;
    }
    const int row = index.row();
    if (row < 0) return {rowWidth, 0};

    Measure& m = measureOf(std::size_t(row));
    if (m.width != width) {
        const QString label = index.data(StoryListModel::LabelRole).toString();
        const QString title = index.data(StoryListModel::TitleRole).toString();
        if (m.labelWidth < 0) {
            m.labelWidth = singleLineWidth(label, l.labelFont);
            m.titleWidth = singleLineWidth(title, l.titleFont);
        }
        m.height = textHeight(label, m.labelWidth, l.labelFont, width) +
                   textHeight(title, m.titleWidth, l.titleFont, width) + l.padding * 2 +
                   l.padding / 2 + 1;
        m.width = width;
    }
    return {rowWidth, m.height};
}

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

void StoryListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Lay the rows out for the new width before the next paint rather than a moment after it,
    // so rows are never painted with heights measured for another width.
    executeDelayedItemsLayout();
}

QListView* newStoryList(vellmoreUI& ui, bool narrow) {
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
    if (ui.rowsModel == nullptr) ui.rowsModel = new StoryListModel(&ui.rows, list);
    list->setBrowsing(narrow);
    auto* delegate = new StoryDelegate(list);
    list->setItemDelegate(delegate);
    list->setModel(ui.rowsModel);
    QObject::connect(ui.rowsModel, &QAbstractItemModel::modelReset, delegate,
                     &StoryDelegate::clearCache);
    list->setAccessibleName(narrow ? QStringLiteral("Releases")
                                   : QStringLiteral("Releases (wide)"));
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
