// A table of watched symbols that the user arranges: rows are moved by dragging them (press on a
// row, move past the drag distance, release where it should go) or with Alt+Up and Alt+Down,
// removed with Delete, and chosen with a click or Enter/Return. The view only asks: the owner of
// the model carries the move or removal out (the current row follows a moved row, as Qt keeps
// the current index on the row that moves). Tooltips are shown as plain text.
#pragma once

#include <QTableView>

namespace vellmore::app {

class WatchlistView final : public QTableView {
    Q_OBJECT
  public:
    explicit WatchlistView(QWidget* parent = nullptr);

    // The cells' tooltips come from `role` as plain text, shown as written. None by default.
    void setToolTipRole(int role) { toolTipRole_ = role; }

    // The row a drag released at `pos` (viewport coordinates) would move to.
    int dropRowAt(const QPoint& pos) const;

  signals:
    // A click on a row (without a drag), or Enter/Return on the current row.
    void chosen(int row);
    // Move row `from` to index `to` of the list as it is after the move.
    void moveRequested(int from, int to);
    void removeRequested(int row);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    void endDrag();

    int toolTipRole_ = -1;
    int pressedRow_ = -1;
    QPoint pressPos_;
    bool dragging_ = false;
    int dropRow_ = -1;
};

} // namespace vellmore::app
