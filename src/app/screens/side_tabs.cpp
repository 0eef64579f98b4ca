// The Live TV, Company and Settings tabs.
#include "app_info.h"
#include "screens/server_url.h"
#include "shell/application.h"
#include "shell/tasks.h"
#include "shell/theme.h"
#include "shell/vellmore_ui.h"
#include "widgets/heading.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellmore::app {

namespace {

// Constructing the layout with the tab installs it there, so widgets added to the column become
// the tab's children and are deleted with it. The outer margin is three times the gap between
// widgets: a padding of 8 gives margins of 24 and gaps of 8.
QVBoxLayout* tabColumn(QWidget* tab) {
    auto* column = new QVBoxLayout(tab);
    const int pad = themePadding();
    column->setContentsMargins(pad * 3, pad * 3, pad * 3, pad * 3);
    column->setSpacing(pad);
    return column;
}

QLabel* tabTitle(const QString& text) {
    return headingLabel(text);
}

// Top-aligned content: the column keeps its natural height, the rest stays empty.
void finish(QVBoxLayout* column) {
    // Call this after the last addWidget: a widget added later would land below the stretch, at
    // the bottom of the tab.
    column->addStretch(1);
}

} // namespace

// Builds the tab without a parent, so the caller has to place or delete it. The same action serves
// the first load and the Refresh button.
QWidget* liveTV(vellmoreUI& ui) {
    auto* tab = new QWidget;
    auto* column = tabColumn(tab);
    auto* now = plainLabel(QStringLiteral("Now"));
    auto* next = plainLabel(QStringLiteral("Next"));
    auto* refresh = new QPushButton(QStringLiteral("Refresh"));
    column->addWidget(tabTitle(QStringLiteral("Live TV")));
    column->addWidget(now);
    column->addWidget(next);
    column->addWidget(refresh, 0, Qt::AlignLeft);
    finish(column);

    // The lambdas run after this function has returned, so they copy a pointer to the record,
    // which has to outlive them.
    vellmoreUI* state = &ui;
    auto action = [state, now, next] {
        // Taken when the action runs, so a request under way keeps the client it began with even
        // if Save server puts another in the record.
        auto client = state->client;
        startTask([state, client, now, next](std::stop_token stop) {
            auto result = client->TV(stop);
            // The labels are changed in the posted function and not in the task, because Qt
            // widgets may be used only on the GUI thread.
            post(*state, [result, now, next] {
                if (!result.ok()) {
                    // A failure replaces only the first label; the second keeps what it showed
                    // before.
                    now->setText(qs(*result.error));
                    return;
                }
                const auto& tv = result.value;
                now->setText(QStringLiteral("Now: ") +
                             (tv.Now.empty() ? QStringLiteral("The next brief is being prepared.")
                                             : qs(tv.Now)));
                next->setText(QStringLiteral("Next: ") +
                              (tv.Next.empty() ? QStringLiteral("Up next fills as clips are ready.")
                                               : qs(tv.Next)));
            });
        });
    };
    // Loads once while the tab is being built, so the labels fill without a click.
    action();
    QObject::connect(refresh, &QPushButton::clicked, refresh, action);
    return tab;
}

// Nothing is fetched until Load is clicked; until then the quote label says which figures to
// expect. That one label later shows progress, the error or the result.
QWidget* companyPanel(vellmoreUI& ui) {
    auto* tab = new QWidget;
    auto* column = tabColumn(tab);
    auto* symbol = new QLineEdit;
    symbol->setPlaceholderText(QStringLiteral("NOKIA.HE"));
    symbol->setAccessibleName(QStringLiteral("Ticker symbol"));
    auto* load = new QPushButton(QStringLiteral("Load"));
    auto* quote = plainLabel(QStringLiteral("Price, change, P/E, market cap, and revenue."));
    quote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(tabTitle(QStringLiteral("Company")));
    column->addWidget(symbol);
    column->addWidget(load, 0, Qt::AlignLeft);
    column->addWidget(quote);
    finish(column);

    vellmoreUI* state = &ui;
    QObject::connect(load, &QPushButton::clicked, load, [state, symbol, quote] {
        // The entry is read here, on the click, and travels as a plain string, since the task must
        // not touch the widget.
        const std::string sym = trimSpace(ss(symbol->text()));
        quote->setText(QStringLiteral("Loading…"));
        auto client = state->client;
        startTask([state, client, sym, quote](std::stop_token stop) {
            auto result = client->Quote(stop, sym);
            post(*state, [result, quote] {
                if (!result.ok()) {
                    quote->setText(qs(*result.error));
                    return;
                }
                const Company& c = result.value;
                // The figures are shown as the client gives them, with no rounding or conversion:
                // a price of 4.10 in EUR reads "Price 4.10 EUR", and a change of 0.05 with 1.2%
                // reads "Change 0.05 (1.2%)". A company without a name is headed by its symbol.
                const QStringList lines = {
                    qs(c.Name.empty() ? c.Symbol : c.Name),
                    QStringLiteral("Price ") + qs(c.Price) + QStringLiteral(" ") + qs(c.Currency),
                    QStringLiteral("Change ") + qs(c.Change) + QStringLiteral(" (") +
                        qs(c.ChangePct) + QStringLiteral(")"),
                    QStringLiteral("P/E ") + qs(c.PE),
                    QStringLiteral("Market cap ") + qs(c.MarketCap),
                    QStringLiteral("Revenue ") + qs(c.Revenue) + QStringLiteral(" TTM"),
                };
                quote->setText(lines.join(QLatin1Char('\n')));
            });
        });
    });
    return tab;
}

QWidget* settings(vellmoreUI& ui) {
    auto* tab = new QWidget;
    auto* column = tabColumn(tab);
    auto* server = new QLineEdit(displayURL(*ui.client));
    server->setAccessibleName(QStringLiteral("Server URL"));
    auto* save = new QPushButton(QStringLiteral("Save server"));
    auto* email = new QLineEdit;
    email->setPlaceholderText(QStringLiteral("you@example.com"));
    email->setAccessibleName(QStringLiteral("Email"));
    auto* brief = new QPushButton(QStringLiteral("Get the 8:00 brief"));
    auto* briefNote =
        plainLabel(QStringLiteral("The 8:00 brief arrives after you confirm the email."));
    // The call to arg binds to the first literal alone, before the pieces are joined, so a percent
    // sign in the server address is not taken for a placeholder.
    auto* about =
        plainLabel(QStringLiteral("Vellmore %1\n").arg(QString::fromLatin1(appVersion)) +
                   QStringLiteral("Wire, copilot, votes, Live TV, and company quotes.\n") +
                   QStringLiteral("The default server is ") + qs(std::string(defaultBaseURL)) +
                   QStringLiteral("."));

    column->addWidget(tabTitle(QStringLiteral("Server")));
    column->addWidget(server);
    column->addWidget(save, 0, Qt::AlignLeft);
    column->addWidget(tabTitle(QStringLiteral("Daily brief")));
    column->addWidget(email);
    column->addWidget(brief, 0, Qt::AlignLeft);
    column->addWidget(briefNote);
    column->addWidget(about);
    finish(column);
    // Lets code outside this function reach the server entry through the record; the tab still
    // owns the widget.
    ui.base = server;

    vellmoreUI* state = &ui;
    QObject::connect(save, &QPushButton::clicked, save, [state, server] {
        // The entry shows the password hidden: saving it, edited or not, keeps the real one.
        state->client = NewClient(restoreHiddenPassword(ss(server->text()), state->client->Base));
        // Stores the address held by the new client, not the entry's text, which may have the
        // password hidden. This has to follow the replacement above, or the old server would be
        // stored again.
        state->app->write(baseUrlKey, qs(state->client->Base));
        // Comes last so that it runs with the new client already in the record.
        reload(*state);
    });
    QObject::connect(brief, &QPushButton::clicked, brief, [state, email, briefNote] {
        briefNote->setText(QStringLiteral("Sending…"));
        auto client = state->client;
        const std::string address = ss(email->text());
        startTask([state, client, address, briefNote](std::stop_token stop) {
            auto result = client->Subscribe(stop, address);
            // One label reports both outcomes, so the text is chosen in the task and only the
            // finished string is posted. The error is read only when the result is not ok.
            const QString text = qs(result.ok() ? result.value : *result.error);
            post(*state, [briefNote, text] { briefNote->setText(text); });
        });
    });
    return tab;
}

} // namespace vellmore::app
