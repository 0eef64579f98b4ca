/*
 * Builds a small form and fills its label with a quote fetched in a background task. load reads
 * the symbol and the client on the UI thread, the task makes the request, and the result goes back
 * through uiDoFor, so the label is not touched from the task. Success and failure share that one
 * label.
 */
#include "screens/company_tab.h"

#include "shell/client_text.h"
#include "shell/tasks.h"
#include "shell/ui_do.h"
#include "shell/vellmore_ui.h"
#include "widgets/heading.h"
#include "widgets/plain_label.h"
#include "widgets/tab_column.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellmore::app {

namespace {

QString quoteText(const Company& c) {
    // The first line falls back to the symbol when there is no name; other empty fields leave
    // their label with nothing after it.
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

} // namespace

CompanyTab::CompanyTab(ClientSource client, QWidget* parent)
    : QWidget(parent), client_(std::move(client)) {
    auto* column = tabColumn(this);
    symbol_ = new QLineEdit;
    symbol_->setPlaceholderText(QStringLiteral("NOKIA.HE"));
    symbol_->setAccessibleName(QStringLiteral("Ticker symbol"));
    auto* load = new QPushButton(QStringLiteral("Load"));
    quote_ = plainLabel(QStringLiteral("Price, change, P/E, market cap, and revenue."));
    quote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(headingLabel(QStringLiteral("Company")));
    column->addWidget(symbol_);
    column->addWidget(load, 0, Qt::AlignLeft);
    column->addWidget(quote_);
    finishTabColumn(column);
    connect(load, &QPushButton::clicked, this, &CompanyTab::load);
}

void CompanyTab::load() {
    const std::string sym = trimSpace(ss(symbol_->text()));
    quote_->setText(QStringLiteral("Loading…"));
    auto client = client_();
    QObject* context = this;
    QLabel* quote = quote_;
    // The client and the symbol are captured by value because the task runs on after load has
    // returned.
    startTask([context, client, sym, quote](std::stop_token stop) {
        auto result = client->Quote(stop, sym);
        uiDoFor(context, [result, quote] {
            quote->setText(result.ok() ? quoteText(result.value) : qs(*result.error));
        });
    });
}

// The tab has no parent yet, so the caller owns it until it is put into one.
CompanyTab* companyPanel(vellmoreUI& ui) {
    return new CompanyTab(ui.state->clientSource());
}

} // namespace vellmore::app
