#include "company/watchlist_panel.h"

#include "company/sparkline_delegate.h"
#include "company/watchlist_model.h"
#include "company/watchlist_view.h"
#include "theme/theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
    bar->addStretch(1);
    column->addLayout(bar);

    hint_ = new QLabel(QStringLiteral("Load a quote and press Watch to follow it here."));
    hint_->setTextFormat(Qt::PlainText);
    hint_->setWordWrap(true);
    column->addWidget(hint_);

    view_ = new WatchlistView;
    view_->setModel(model_);
    view_->setToolTipRole(WatchlistModel::ToolTipTextRole);
    view_->setItemDelegateForColumn(
        WatchlistModel::TrendColumn,
        new SparklineDelegate(WatchlistModel::PricesRole, WatchlistModel::FailedRole, view_));
    QHeaderView* header = view_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(WatchlistModel::NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(WatchlistModel::TrendColumn, QHeaderView::Fixed);
    header->resizeSection(WatchlistModel::TrendColumn, 104);
    column->addWidget(view_, 1);

    connect(refresh_, &QPushButton::clicked, this, &WatchlistPanel::refreshRequested);
    connect(view_, &WatchlistView::moveRequested, model_, &WatchlistModel::moveRow);
    connect(view_, &WatchlistView::removeRequested, model_, &WatchlistModel::removeAt);
    connect(view_, &WatchlistView::chosen, this, [this](int row) {
        const QString symbol =
            model_->data(model_->index(row, 0), WatchlistModel::SymbolRole).toString();
        if (!symbol.isEmpty()) emit chosen(symbol);
    });
    connect(model_, &QAbstractItemModel::modelReset, this, &WatchlistPanel::showHintOrTable);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &WatchlistPanel::showHintOrTable);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &WatchlistPanel::showHintOrTable);
    showHintOrTable();
}

void WatchlistPanel::showHintOrTable() {
    const bool empty = model_->rowCount() == 0;
    hint_->setVisible(empty);
    view_->setVisible(!empty);
    refresh_->setEnabled(!empty);
}

} // namespace vellmore::app
