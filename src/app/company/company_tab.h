// The Company tab: a quote for the ticker symbol typed, loaded on "Load"; "Watch" beside it adds
// the quote's symbol to the watchlist, which sits under the quote with its "Refresh" button,
// and reads "Watching" (disabled) while the symbol on show is watched. A watched symbol has one
// quote: the one loaded here becomes its row's, and a refresh of its row is shown here too.
// Choosing a watched row puts its symbol in the entry and loads it as "Load" does. Opening the
// tab refreshes every watched quote. "Price alert…" under it sets a watched symbol's alert.
#pragma once

#include "client/client.h"
#include "core/wire_state.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vellmore::app {

struct vellmoreUI;

class Watchlist;
class WatchlistPanel;

class CompanyTab final : public QWidget {
    Q_OBJECT

  public:
    // `watchlist` (kept by the caller, alive as long as this tab) is the list the tab shows.
    CompanyTab(ClientSource client, Watchlist* watchlist, QWidget* parent = nullptr);

    // The watchlist's table and its controls, made the first time the tab is shown or asked
    // for: a window that never opens the tab does not build them.
    WatchlistPanel* watchlistPanel();

  public slots:
    // Asks for the quote of the symbol typed (trimmed, in the case typed; empty is sent too).
    void load();
    // Watches the symbol of the quote on show.
    void watch();
    // Fetches every watched quote again.
    void refreshWatchlist();
    // Opens the "Price alert" dialog of a watched symbol; OK sets its alert.
    void editAlert(const QString& symbol);

  public:
    // The alert dialog open now, if any.
    QDialog* alertDialog() const { return alertDialog_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showQuote(const std::optional<Company>& quote);
    // "Watch", or "Watching" (disabled) while the quote on show is watched.
    void updateWatchButton();
    void makePanel();

    ClientSource client_;
    Watchlist* watchlist_;
    QLineEdit* symbol_ = nullptr;
    QLabel* quote_ = nullptr;
    QPushButton* watch_ = nullptr;
    QWidget* panelPlace_ = nullptr; // where the panel goes, under the quote
    WatchlistPanel* panel_ = nullptr;
    std::optional<Company> shown_; // the quote the label shows, if it shows one
    QPointer<QDialog> alertDialog_;
};

// Builds the Company tab with the record's watchlist (called by newUI).
CompanyTab* companyPanel(vellmoreUI& ui);

} // namespace vellmore::app
