/*
 * Shows one quote at a time and keeps it in step with the watchlist. shown_ holds the quote behind
 * the label, or nothing during a load and after an error, and the Watch button follows from it and
 * from the watchlist's rows. load() fetches in a task and hands the result back to the interface,
 * which updates the label, shown_ and the watchlist in that order. The watchlist panel is built
 * late, on first show or first request, so code here must allow for panel_ being null.
 */
#include "company/company_tab.h"

#include "base/announce.h"
#include "base/client_text.h"
#include "base/tasks.h"
#include "base/ui_do.h"
#include "company/price_alert_dialog.h"
#include "company/watchlist.h"
#include "company/watchlist_model.h"
#include "company/watchlist_panel.h"
#include "company/watchlist_view.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "theme/theme.h"
#include "widgets/first_show.h"
#include "widgets/heading.h"
#include "widgets/plain_label.h"
#include "widgets/tab_column.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vellmore::app {

namespace {

QString quoteText(const Company& c) {
    const QStringList lines = {
        qs(c.Name.empty() ? c.Symbol : c.Name),
        QStringLiteral("Price ") + qs(c.Price) + QStringLiteral(" ") + qs(c.Currency),
        QStringLiteral("Change ") + qs(c.Change) + QStringLiteral(" (") + qs(c.ChangePct) +
            QStringLiteral(")"),
        QStringLiteral("P/E ") + qs(c.PE),
        QStringLiteral("Market cap ") + qs(c.MarketCap),
        QStringLiteral("Revenue ") + qs(c.Revenue) + QStringLiteral(" TTM"),
    };
    return lines.join(QLatin1Char('\n'));
}

// What a screen reader hears when a quote arrives: the company and its price.
QString quoteSummary(const Company& c) {
    QString price = qs(c.Price);
    if (!c.Currency.empty()) price += QStringLiteral(" ") + qs(c.Currency);
    return qs(c.Name.empty() ? c.Symbol : c.Name) + QStringLiteral(", price ") + price;
}

} // namespace

CompanyTab::CompanyTab(ClientSource client, Watchlist* watchlist, QWidget* parent)
    : QWidget(parent), client_(std::move(client)), watchlist_(watchlist) {
    auto* column = tabColumn(this);
    symbol_ = new QLineEdit;
    symbol_->setPlaceholderText(QStringLiteral("NOKIA.HE"));
    symbol_->setAccessibleName(QStringLiteral("Ticker symbol"));
    auto* load = new QPushButton(QStringLiteral("Load"));
    watch_ = new QPushButton(QStringLiteral("Watch"));
    watch_->setEnabled(false);
    quote_ = plainLabel(QStringLiteral("Price, change, P/E, market cap, and revenue."));
    // In the Tab order (after the watchlist, so that Tab goes from the buttons to the list the
    // Watch button fills), so that the keyboard reaches the quote and a reader reads it there.
    onFirstShow(quote_, [quote = quote_] {
        quote->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Set after the flags, because setTextInteractionFlags() picks a focus policy of its own
        // that would leave the label out of the Tab order.
        quote->setFocusPolicy(Qt::StrongFocus);
    });
    panelPlace_ = new QWidget;
    auto* place = new QVBoxLayout(panelPlace_);
    place->setContentsMargins(0, 0, 0, 0);
    onFirstShow(panelPlace_, [this] { makePanel(); });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(themePadding());
    buttons->addWidget(load);
    buttons->addWidget(watch_);
    buttons->addStretch(1);
    column->addWidget(headingLabel(QStringLiteral("Company")));
    column->addWidget(symbol_);
    column->addLayout(buttons);
    column->addWidget(quote_);
    column->addWidget(panelPlace_, 1);
    updateWatchButton();

    connect(load, &QPushButton::clicked, this, &CompanyTab::load);
    connect(watch_, &QPushButton::clicked, this, &CompanyTab::watch);
    WatchlistModel* model = watchlist_->model();
    // These two signals share one signature and fit in one list; modelReset has another and is
    // connected by itself. Rows coming or going can change whether the symbol on show is watched.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &CompanyTab::updateWatchButton);
    connect(model, &QAbstractItemModel::modelReset, this, &CompanyTab::updateWatchButton);
    connect(watchlist_, &Watchlist::quoteRefreshed, this,
            [this](const QString& symbol, const Company& quote) {
                // A refresh of another row, or one that arrives while no quote is on show, must
                // not replace the label's text.
                if (!shown_ || qs(shown_->Symbol) != symbol) return;
                quote_->setText(quoteText(quote));
                shown_ = quote;
                shown_->Symbol = ss(symbol); // the row's symbol, whatever case the server wrote
            });
}

void CompanyTab::makePanel() {
    // Both the first show and watchlistPanel() lead here, in either order; the panel is built
    // once.
    if (panel_ != nullptr) return;
    panel_ = new WatchlistPanel(watchlist_->model());
    panelPlace_->layout()->addWidget(panel_);
    if (panelPlace_->isVisible()) panel_->show(); // with the tab, not a turn of the loop later
    // Needs both widgets in the same window, so it comes after the panel has joined the layout.
    setTabOrder(panel_->view(), quote_);
    connect(panel_, &WatchlistPanel::refreshRequested, this, &CompanyTab::refreshWatchlist);
    connect(panel_, &WatchlistPanel::chosen, this, [this](const QString& symbol) {
        symbol_->setText(symbol);
        this->load();
    });
    connect(panel_, &WatchlistPanel::alertRequested, this, &CompanyTab::editAlert);
}

void CompanyTab::editAlert(const QString& symbol) {
    const int row = watchlist_->model()->rowOf(symbol);
    if (row < 0) return;
    auto* dialog = new PriceAlertDialog(symbol, watchlist_->alerts()->alert(symbol),
                                        watchlist_->model()->rows()[std::size_t(row)].price, this);
    // open() returns at once, so the dialog outlives this call: it deletes itself when closed, and
    // alertDialog_ then reads null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The choice is read on accepted, while the dialog still exists; Cancel does not emit that
    // signal, so the alert stays as it was.
    connect(dialog, &QDialog::accepted, this,
            [this, dialog, symbol] { watchlist_->alerts()->setAlert(symbol, dialog->chosen()); });
    alertDialog_ = dialog;
    dialog->open();
}

WatchlistPanel* CompanyTab::watchlistPanel() {
    makePanel();
    return panel_;
}

void CompanyTab::load() {
    const std::string sym = trimSpace(ss(symbol_->text()));
    quote_->setText(QStringLiteral("Loading…"));
    // Drops the old quote before the request starts, so that Watch cannot add the previous symbol
    // while the label says "Loading…".
    showQuote(std::nullopt);
    // Asked for at each load and captured by value, as is the symbol: the task's own body reads no
    // member or widget.
    auto client = client_();
    QObject* context = this;
    startTask([context, this, client, sym](std::stop_token stop) {
        auto result = client->Quote(stop, sym);
        // Widgets and shown_ are touched in this callback, not in the task's body. A failed load
        // puts the error in the label and leaves no quote, so Watch stays disabled.
        uiDoFor(context, [this, result] {
            quote_->setText(result.ok() ? quoteText(result.value) : qs(*result.error));
            showQuote(result.ok() ? std::optional<Company>(result.value) : std::nullopt);
            if (result.ok()) watchlist_->quoteLoaded(result.value);
            // A reader hears the short summary on success, not the label's six lines; on failure
            // it hears the error just put in the label.
            announce(quote_, result.ok() ? quoteSummary(result.value) : quote_->text());
        });
    });
}

void CompanyTab::showQuote(const std::optional<Company>& quote) {
    shown_ = quote;
    updateWatchButton();
}

void CompanyTab::updateWatchButton() {
    const bool watched = shown_ && watchlist_->isWatched(shown_->Symbol);
    // Read before setEnabled(), since Qt takes the focus away from a widget it disables.
    const bool keyboard = watch_->hasFocus();
    watch_->setText(watched ? QStringLiteral("Watching") : QStringLiteral("Watch"));
    watch_->setAccessibleDescription(
        watched ? QStringLiteral("The quote's symbol is in the watchlist")
                : QStringLiteral("Adds the quote's symbol to the watchlist"));
    watch_->setEnabled(shown_ && !shown_->Symbol.empty() && !watched);
    // Pressed from the keyboard, the focus stays near: on the table that now lists the symbol.
    if (keyboard && !watch_->isEnabled() && panel_ != nullptr) panel_->view()->setFocus();
}

void CompanyTab::watch() {
    // As a public slot this can be called without the button, so it repeats the button's
    // condition.
    if (!shown_ || shown_->Symbol.empty()) return;
    watchlist_->watch(*shown_);
    const int row = watchlist_->model()->rowOf(qs(shown_->Symbol));
    // watchlistPanel() builds the panel if it does not exist yet, so the row can be selected even
    // before the first show.
    if (row >= 0) watchlistPanel()->view()->selectRow(row);
}

void CompanyTab::refreshWatchlist() {
    watchlist_->refreshAll();
}

void CompanyTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opened (not merely uncovered by a restored window).
    if (!event->spontaneous()) refreshWatchlist();
}

// The tab is returned without a parent; whoever places it takes ownership.
CompanyTab* companyPanel(vellmoreUI& ui) {
    return new CompanyTab(ui.state->clientSource(), ui.watchlist);
}

} // namespace vellmore::app
