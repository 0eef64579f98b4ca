/*
 * Shows the saved answers in a list that can be searched, and lets one be opened, deleted or
 * exported. The list stands on a filter over the model, so view rows are filter rows and have to
 * be mapped to the source before an entry is fetched. A deletion takes two steps: the entry leaves
 * the model at once and waits in pending_, then undoDelete puts it back or confirmDeletion sends
 * out its id. One entry at most waits at a time; the timer, a hide, the quit, the destructor and
 * the next deletion all end the wait through confirmDeletion.
 */
#include "vavavud/history_pane.h"

#include "base/announce.h"
#include "theme/theme.h"
#include "widgets/first_show.h"
#include "widgets/flow_row.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace vellmore::app {

namespace {

// Paints a saved answer as its question on one line and, below it in slightly smaller type, when
// it was asked; each line elided at the end, with room around the pair.
class HistoryDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Lets the style draw the item without its text, then paints the two lines on top by hand. The
    // painter is saved and restored around this, since the view goes on to use it for other rows.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The row's two lines (the option's text has its line break turned into a separator).
        const QString text = index.data(Qt::DisplayRole).toString();
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        // Without a line break cut is -1: left(-1) gives the whole text as the question, and the
        // second line stays empty.
        const qsizetype cut = text.indexOf(QLatin1Char('\n'));
        const QString question = text.left(cut);
        const QString when = cut < 0 ? QString() : text.mid(cut + 1);
        const int pad = themePadding();
        // The full padding at the sides and half of it above and below: with a padding of 8, a row
        // 50 high leaves 42 for the pair. sizeHint adds one padding to the height to match, so the
        // two have to change together.
        const QRect area = opt.rect.adjusted(pad, pad / 2, -pad, -pad / 2);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->save();
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(opt.font);
        const QFontMetrics main = painter->fontMetrics();
        // drawText at a point places the baseline there, so the ascent is added to bring the top
        // of the line to the top of the area.
        painter->drawText(QPoint(area.left(), area.top() + main.ascent()),
                          main.elidedText(question, Qt::ElideRight, area.width()));
        const int below = area.top() + main.height();
        painter->setFont(smaller(opt.font));
        const QFontMetrics small = painter->fontMetrics();
        painter->drawText(QPoint(area.left(), below + small.ascent()),
                          small.elidedText(when, Qt::ElideRight, area.width()));
        painter->restore();
    }

    // The height is both lines and one padding, for example 20 + 18 + 8 = 46. The width is only a
    // small nominal one, as paint elides each line to the width it gets.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const int pad = themePadding();
        return {pad * 2, QFontMetrics(option.font).height() +
                             QFontMetrics(smaller(option.font)).height() + pad};
    }

  private:
    // A font set in pixels has a point size of -1, so its pixel size is scaled instead and kept at
    // 1 or more, which setPixelSize requires. 10 points become 9; 15 pixels become 13, as 13.5 is
    // cut to a whole number.
    static QFont smaller(QFont font) {
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * 0.9);
        else
            font.setPixelSize(std::max(1, int(font.pixelSize() * 0.9)));
        return font;
    }
};

} // namespace

HistoryPane::HistoryPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("historyPane"));
    model_ = new HistoryModel(this);
    filter_ = new HistoryFilter(this);
    filter_->setSourceModel(model_);

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("historySearch"));
    search_->setPlaceholderText(QStringLiteral("Search history"));
    search_->setAccessibleName(QStringLiteral("Search history"));
    onFirstShow(search_, [search = search_] { search->setClearButtonEnabled(true); });

    list_ = new QListView;
    list_->setObjectName(QStringLiteral("historyList"));
    list_->setAccessibleName(QStringLiteral("History"));
    list_->setModel(filter_);
    // Holds because the delegate's sizeHint depends on the font and not on the row, so the view
    // may measure one row for all of them.
    list_->setUniformItemSizes(true);
    list_->setWordWrap(false);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not take ownership of a delegate, so the list is made its parent as well.
    list_->setItemDelegate(new HistoryDelegate(list_));

    emptyNote_ = new QLabel;
    emptyNote_->setTextFormat(Qt::PlainText);
    emptyNote_->setWordWrap(true);

    exportNote_ = new QLabel;
    exportNote_->setTextFormat(Qt::PlainText);
    exportNote_->setWordWrap(true);
    exportNote_->hide();

    export_ = new QPushButton(QStringLiteral("Export…"));
    export_->setObjectName(QStringLiteral("historyExport"));
    auto* menu = new QMenu(export_);
    QAction* selected = menu->addAction(QStringLiteral("Selected answer…"));
    QAction* whole = menu->addAction(QStringLiteral("Whole history…"));
    export_->setMenu(menu);
    // Worked out each time the menu opens, so nothing has to keep the actions up to date in
    // between. The whole history asks the model and not the filter, so a search that finds nothing
    // leaves it enabled.
    connect(menu, &QMenu::aboutToShow, this, [this, selected, whole] {
        selected->setEnabled(current() != nullptr);
        whole->setEnabled(model_->rowCount() > 0);
    });
    connect(selected, &QAction::triggered, this, [this] { emit exportRequested(false); });
    connect(whole, &QAction::triggered, this, [this] { emit exportRequested(true); });

    delete_ = new QPushButton(QStringLiteral("Delete"));
    delete_->setObjectName(QStringLiteral("historyDelete"));
    delete_->setAccessibleDescription(QStringLiteral("Deletes the selected answer"));
    connect(delete_, &QPushButton::clicked, this, &HistoryPane::deleteCurrent);

    // After a deletion: what went, and "Undo" while it is offered.
    undoBar_ = new QWidget;
    auto* undoRow = new QHBoxLayout(undoBar_);
    undoRow->setContentsMargins(0, 0, 0, 0);
    undoRow->setSpacing(themePadding());
    undoNote_ = new QLabel;
    undoNote_->setObjectName(QStringLiteral("historyUndoNote"));
    undoNote_->setTextFormat(Qt::PlainText);
    undoNote_->setWordWrap(true);
    undo_ = new QPushButton(QStringLiteral("Undo"));
    undo_->setObjectName(QStringLiteral("historyUndo"));
    undoRow->addWidget(undoNote_, 1);
    undoRow->addWidget(undo_);
    undoBar_->hide();
    connect(undo_, &QPushButton::clicked, this, &HistoryPane::undoDelete);
    undoTimer_.setSingleShot(true);
    undoTimer_.setInterval(undoTime);
    connect(&undoTimer_, &QTimer::timeout, this, &HistoryPane::confirmDeletion);
    // The quit may come while an undo is still offered; this confirms the deletion as the event
    // loop ends rather than leave it to the destructor.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &HistoryPane::confirmDeletion);

    // The list's context menu (also the Menu key): show, delete or export the answer under it.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A point on no row, as with a click below the last one, falls back to the current row;
        // without one no menu opens.
        const QModelIndex index =
            list_->indexAt(at).isValid() ? list_->indexAt(at) : list_->currentIndex();
        if (!index.isValid()) return;
        // The actions below work on current(), so the row the menu is for has to become the
        // current one first.
        list_->setCurrentIndex(index);
        QMenu menu(this);
        QAction* show = menu.addAction(QStringLiteral("Show"));
        QAction* remove = menu.addAction(QStringLiteral("Delete"));
        QAction* exportOne = menu.addAction(QStringLiteral("Export…"));
        // Returns null when the menu is dismissed, which matches none of the branches. If the
        // point was on no row, the menu opens at the middle of the current one.
        QAction* chosenAction = menu.exec(list_->viewport()->mapToGlobal(
            list_->indexAt(at).isValid() ? at : list_->visualRect(index).center()));
        if (chosenAction == show) {
            // Fetched only now, since the list may have changed while the menu ran its own event
            // loop.
            if (const HistoryEntry* e = current()) emit chosen(*e);
        } else if (chosenAction == remove) {
            deleteCurrent();
        } else if (chosenAction == exportOne) {
            emit exportRequested(false);
        }
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(themePadding());
    column->addWidget(search_);
    column->addWidget(emptyNote_);
    column->addWidget(list_, 1);
    column->addWidget(undoBar_);
    auto* actions = new FlowRow(themePadding());
    actions->addWidget(delete_);
    actions->addWidget(export_);
    column->addLayout(actions);
    column->addWidget(exportNote_);

    connect(search_, &QLineEdit::textChanged, filter_, &HistoryFilter::setSearch);
    auto choose = [this](const QModelIndex& index) {
        // The index belongs to the filter and the entry is found by its source row; an invalid
        // index maps to row -1.
        const int row = filter_->mapToSource(index).row();
        if (row >= 0) emit chosen(model_->entry(row));
    };
    connect(list_, &QListView::clicked, this, choose);
    connect(list_, &QListView::activated, this, choose);
    auto* remove = new QShortcut(QKeySequence::Delete, list_);
    // Limits the key to a focused list, so that Delete in the search field still edits its text.
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &HistoryPane::deleteCurrent);
    // Down from the search field goes to the answers it found.
    auto* down = new QShortcut(QKeySequence(Qt::Key_Down), search_);
    down->setContext(Qt::WidgetShortcut);
    connect(down, &QShortcut::activated, this, [this] {
        // With nothing found the focus stays in the search field. Otherwise a current answer is
        // kept, and the first one is taken only when there is none.
        if (filter_->rowCount() == 0) return;
        if (!list_->currentIndex().isValid()) list_->setCurrentIndex(filter_->index(0, 0));
        list_->setFocus(Qt::OtherFocusReason);
    });

    // Both models are watched, as the note depends on both row counts. When the first answer is
    // saved but does not match the search, the filter reports no new row, yet the note has to
    // change from "No saved answers yet." to the one about the search.
    for (QAbstractItemModel* m :
         {static_cast<QAbstractItemModel*>(filter_), static_cast<QAbstractItemModel*>(model_)}) {
        connect(m, &QAbstractItemModel::modelReset, this, &HistoryPane::updateEmptyNote);
        connect(m, &QAbstractItemModel::rowsInserted, this, &HistoryPane::updateEmptyNote);
        connect(m, &QAbstractItemModel::rowsRemoved, this, &HistoryPane::updateEmptyNote);
        connect(m, &QAbstractItemModel::layoutChanged, this, &HistoryPane::updateEmptyNote);
    }
    updateEmptyNote();
    // setModel gives the list a new selection model, so this has to come after it.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &HistoryPane::updateDeleteButton);
    // A reset drops the current row without currentChanged, so the button has to follow the reset
    // itself too.
    connect(filter_, &QAbstractItemModel::modelReset, this, &HistoryPane::updateDeleteButton);
    connect(filter_, &QAbstractItemModel::rowsRemoved, this, &HistoryPane::updateDeleteButton);
    updateDeleteButton();
}

// Runs while the timer, the undo bar and pending_ still exist, which confirmDeletion needs.
HistoryPane::~HistoryPane() {
    confirmDeletion();
}

void HistoryPane::deleteCurrent() {
    const HistoryEntry* e = current();
    if (e == nullptr) return;
    confirmDeletion(); // one undo at a time: the one before is final now
    // A copy, because the pointer leads into the model and cannot be relied on after remove().
    HistoryEntry entry = *e;
    // A filter row, read before the removal moves the current index. Deleting row 4 of five leaves
    // four rows, and min(4, 3) picks the new last one; deleting row 1 picks the answer that moved
    // up into row 1.
    const int row = list_->currentIndex().row();
    model_->remove(entry.id);
    // The keyboard stays in the list, on the answer that took the deleted one's place.
    if (filter_->rowCount() > 0)
        list_->setCurrentIndex(filter_->index(std::min(row, filter_->rowCount() - 1), 0));
    undoNote_->setText(QStringLiteral("Deleted “") + entry.question + QStringLiteral("”."));
    undoBar_->show();
    // Set before removed() goes out, so that a receiver asking pendingDeletion() finds it. The
    // signal carries the local copy, which stays valid even if a receiver ends the undo.
    pending_ = entry;
    undoTimer_.start();
    announce(undoNote_);
    emit removed(entry);
}

// Puts the entry back in the model only: deleteConfirmed has not gone out for it, so nobody has
// been told to delete it for good.
void HistoryPane::undoDelete() {
    if (!pending_) return;
    undoTimer_.stop();
    // Taken out of pending_ before the model changes, so that nothing set off by the model's
    // signals can confirm the deletion being undone.
    HistoryEntry entry = std::move(*pending_);
    pending_.reset();
    undoBar_->hide();
    const std::int64_t id = entry.id;
    model_->add(std::move(entry));
    // The row is looked up by id, as add() decides where the entry goes. If the search hides it,
    // the mapped index is invalid and the current row stays as it is.
    const int row = model_->rowOf(id);
    const QModelIndex shown = filter_->mapFromSource(model_->index(row, 0));
    if (shown.isValid()) list_->setCurrentIndex(shown);
    list_->setFocus(Qt::OtherFocusReason);
}

// May be called at any time and again: pending_ is emptied before the signal goes out, so each
// deletion is confirmed once, even if a receiver calls back into this.
void HistoryPane::confirmDeletion() {
    undoTimer_.stop();
    if (undoBar_ != nullptr) undoBar_->hide();
    if (!pending_) return;
    const std::int64_t id = pending_->id;
    pending_.reset();
    emit deleteConfirmed(id);
}

std::optional<std::int64_t> HistoryPane::pendingDeletion() const {
    return pending_ ? std::optional<std::int64_t>(pending_->id) : std::nullopt;
}

// Also comes when a widget around the pane is hidden, so closing the overlay with the history open
// confirms the deletion too.
void HistoryPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    confirmDeletion();
}

void HistoryPane::updateDeleteButton() {
    delete_->setEnabled(current() != nullptr);
}

// The pointer leads into the model and holds only until the model changes; copy the entry to keep
// it longer.
const HistoryEntry* HistoryPane::current() const {
    const QModelIndex index = list_->currentIndex();
    if (!index.isValid()) return nullptr;
    const int row = filter_->mapToSource(index).row();
    return row >= 0 ? &model_->entry(row) : nullptr;
}

void HistoryPane::setExportNote(const QString& text) {
    exportNote_->setText(text);
    exportNote_->setVisible(!text.isEmpty());
}

// The model is asked first: without saved answers the filter is empty too, and the note would
// wrongly speak of the search.
void HistoryPane::updateEmptyNote() {
    QString note;
    if (model_->rowCount() == 0)
        note = QStringLiteral("No saved answers yet.");
    else if (filter_->rowCount() == 0)
        note = QStringLiteral("No answer matches the search.");
    emptyNote_->setText(note);
    emptyNote_->setVisible(!note.isEmpty());
}

} // namespace vellmore::app
