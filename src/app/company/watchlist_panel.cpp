/*
 * Lays out the button bar, the hint and the table, and joins the table's requests to the model and
 * to the panel's own signals. A move or removal goes from the view to the model, and the model's
 * signals then bring the hint, the buttons and the column widths up to date. The column fit is
 * also redone when the table is shown, resized or given another font.
 */
#include "company/watchlist_panel.h"

#include "company/sparkline_delegate.h"
#include "company/watchlist_model.h"
#include "company/watchlist_view.h"
#include "theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace vellmore::app {

WatchlistPanel::WatchlistPanel(WatchlistModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(themePadding());

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    refresh_ = new QPushButton(QStringLiteral("Refresh"));
    refresh_->setAccessibleDescription(QStringLiteral("Fetches every watched quote again"));
    bar->addWidget(refresh_);
    alert_ = new QPushButton(QStringLiteral("Price alert…"));
    alert_->setAccessibleDescription(
        QStringLiteral("Sets when a desktop notice tells of the selected symbol's price"));
    bar->addWidget(alert_);
    bar->addStretch(1);
    column->addLayout(bar);

    hint_ = new QLabel(QStringLiteral("Load a quote and press Watch to follow it here."));
    hint_->setTextFormat(Qt::PlainText);
    hint_->setWordWrap(true);
    column->addWidget(hint_);

    view_ = new WatchlistView;
    // Must come before the header set-up and the selectionModel() connection below: the sections
    // exist only once the model is set, and setModel gives the view a new selection model.
    view_->setModel(model_);
    view_->setToolTipRole(WatchlistModel::ToolTipTextRole);
    // The view does not take ownership of a delegate, so view_ is passed as its parent to have it
    // deleted with the table.
    view_->setItemDelegateForColumn(
        WatchlistModel::TrendColumn,
        new SparklineDelegate(WatchlistModel::PricesRole, WatchlistModel::FailedRole, view_));
    QHeaderView* header = view_->horizontalHeader();
    // Sets the mode of every section, so the two exceptions have to follow it.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(WatchlistModel::NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(WatchlistModel::TrendColumn, QHeaderView::Fixed);
    header->resizeSection(WatchlistModel::TrendColumn, 104);
    column->addWidget(view_, 1);

    connect(refresh_, &QPushButton::clicked, this, &WatchlistPanel::refreshRequested);
    // The current cell may be in any column, so the symbol is read from column 0 of its row. With
    // no current row the symbol stays empty and nothing is emitted.
    auto askAlert = [this] {
        const QModelIndex current = view_->currentIndex();
        const QString symbol =
            current.isValid()
                ? model_->data(current.siblingAtColumn(0), WatchlistModel::SymbolRole).toString()
                : QString();
        if (!symbol.isEmpty()) emit alertRequested(symbol);
    };
    connect(alert_, &QPushButton::clicked, this, askAlert);
    auto followCurrent = [this] {
        alert_->setEnabled(model_->rowCount() > 0 && view_->currentIndex().isValid());
    };
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, followCurrent);
    connect(model_, &QAbstractItemModel::modelReset, this, followCurrent);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, followCurrent);
    connect(view_, &WatchlistView::moveRequested, model_, &WatchlistModel::moveRow);
    connect(view_, &WatchlistView::removeRequested, model_, &WatchlistModel::removeAt);
    connect(view_, &WatchlistView::chosen, this, [this](int row) {
        const QString symbol =
            model_->data(model_->index(row, 0), WatchlistModel::SymbolRole).toString();
        if (!symbol.isEmpty()) emit chosen(symbol);
    });
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this); // its width is the room the columns have
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // What the columns need changes with their contents.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model_, signal, this, &WatchlistPanel::fitColumns, Qt::QueuedConnection);
    // Queued, so that the fit runs from the event loop after the view and its header have handled
    // the change, not in the middle of the model's signal.
    connect(model_, &QAbstractItemModel::modelReset, this, &WatchlistPanel::fitColumns,
            Qt::QueuedConnection);
    connect(model_, &QAbstractItemModel::dataChanged, this, &WatchlistPanel::fitColumns,
            Qt::QueuedConnection);
    connect(model_, &QAbstractItemModel::modelReset, this, &WatchlistPanel::showHintOrTable);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &WatchlistPanel::showHintOrTable);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &WatchlistPanel::showHintOrTable);
    // The model may already hold rows, for which no signal will come.
    showHintOrTable();
}

// Runs directly on the model's signals. Changed data needs no call here, as only the number of
// rows decides between hint and table.
void WatchlistPanel::showHintOrTable() {
    const bool empty = model_->rowCount() == 0;
    hint_->setVisible(empty);
    view_->setVisible(!empty);
    refresh_->setEnabled(!empty);
    alert_->setEnabled(!empty && view_->currentIndex().isValid());
}

} // namespace vellmore::app

namespace vellmore::app {

// The viewport is watched for its width, the view itself for being shown and for its font. The
// event is only observed: the base class's result is returned, so the view still handles it.
bool WatchlistPanel::eventFilter(QObject* watched, QEvent* event) {
    const bool viewport = watched == view_->viewport() && event->type() == QEvent::Resize;
    if (viewport || (watched == view_ &&
                     (event->type() == QEvent::Show || event->type() == QEvent::FontChange)))
        fitColumns();
    return QWidget::eventFilter(watched, event);
}

// Starts with every column shown and drops them in a fixed order until the rest fit. The columns
// must be unhidden first because the header reports a size of 0 for a hidden section.
void WatchlistPanel::fitColumns() {
    QHeaderView* header = view_->horizontalHeader();
    // Measured with every column shown, so that each header tells its own need.
    for (int c = 0; c < WatchlistModel::ColumnCount; ++c)
        view_->setColumnHidden(c, false);
    // The width a column needs to show its header and every row's cell whole (the rows are
    // few; measured whether or not they are laid out yet).
    const auto needs = [&](int column) {
        // The trend has a fixed width, so its present size is its need; its cells are not
        // measured.
        if (column == WatchlistModel::TrendColumn) return header->sectionSize(column);
        int width = header->sectionSizeHint(column);
        for (int row = 0; row < model_->rowCount(); ++row)
            width = std::max(width, view_->sizeHintForIndex(model_->index(row, column)).width() +
                                        (view_->showGrid() ? 1 : 0));
        return width;
    };
    // The name column stretches over whatever is left, so it is counted at a minimum of eight
    // average characters and not at its longest name.
    const int nameAtLeast = view_->fontMetrics().averageCharWidth() * 8;
    const int room = view_->viewport()->width();
    std::array<bool, WatchlistModel::ColumnCount> shown{};
    shown.fill(true);
    const auto total = [&] {
        int sum = 0;
        for (int c = 0; c < WatchlistModel::ColumnCount; ++c)
            if (shown[std::size_t(c)])
                sum += c == WatchlistModel::NameColumn ? nameAtLeast : needs(c);
        return sum;
    };
    // The sum is taken again before each drop. With a room of 350 and a total of 440, dropping a
    // name counted at 56 leaves 384, dropping the trend at 104 leaves 280, and the time stays.
    // After the third drop there is no further test: the remaining columns show even if they are
    // too wide.
    for (int drop : {int(WatchlistModel::NameColumn), int(WatchlistModel::TrendColumn),
                     int(WatchlistModel::TimeColumn)}) {
        if (total() <= room) break;
        shown[std::size_t(drop)] = false;
    }
    for (int c = 0; c < WatchlistModel::ColumnCount; ++c)
        view_->setColumnHidden(c, !shown[std::size_t(c)]);
}

} // namespace vellmore::app
