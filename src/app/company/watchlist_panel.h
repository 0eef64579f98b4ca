// The watchlist under the Company tab's quote: a "Refresh" button above the table of watched
// symbols (WatchlistView over a WatchlistModel, the trend drawn by SparklineDelegate), or a
// hint while nothing is watched. "Price alert…" beside "Refresh" asks for the current row's
// alert. Moves and removals asked for in the view are carried out on the model, which announces
// them; a chosen row is announced by its symbol. On a narrow window the table drops the columns
// it has no room for rather than scroll sideways.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace vellmore::app {

class WatchlistModel;
class WatchlistView;

class WatchlistPanel final : public QWidget {
    Q_OBJECT

  public:
    explicit WatchlistPanel(WatchlistModel* model, QWidget* parent = nullptr);

    WatchlistView* view() const { return view_; }
    QPushButton* refreshButton() const { return refresh_; }
    QPushButton* alertButton() const { return alert_; }

  signals:
    // The user chose a row (click or Enter).
    void chosen(const QString& symbol);
    // The user pressed "Refresh".
    void refreshRequested();
    // The user pressed "Price alert…" with a current row.
    void alertRequested(const QString& symbol);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showHintOrTable();
    // Shows the columns that fit the table's width without a horizontal scroll bar, dropping
    // the name first, then the trend, then the time; symbol, price and change always show.
    void fitColumns();

    WatchlistModel* model_;
    WatchlistView* view_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* alert_ = nullptr;
    QLabel* hint_ = nullptr;
};

} // namespace vellmore::app
