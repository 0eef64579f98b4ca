// The story lists: one model over `rows`, shared by both lists, a view that opens a row when
// the user selects it, and a delegate that paints each row as the bold label line above the
// word-wrapped title. No widget is made per story.
//
// Row heights are measured with the width the rows are painted with, once per row and width:
// each delegate keeps the single-line widths of a row's texts and its height at the last width,
// so a resize re-measures only rows whose texts wrap, and the view lays rows out in batches
// between events, so no feed size stalls the UI thread.
#pragma once

#include "client/client.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vellmore::app {

struct vellmoreUI;

class StoryListModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Roles { LabelRole = Qt::UserRole + 1, TitleRole };

    // `rows` is the record's feed; the model reads it on every question.
    explicit StoryListModel(const std::vector<Story>* rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Plain texts only: the display and accessible text is "Label\nTitle"; there is no tooltip.
    QVariant data(const QModelIndex& index, int role) const override;

    // The rows were replaced: the views read the new length and redraw.
    void refresh();

  private:
    const std::vector<Story>* rows_;
};

class StoryDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit StoryDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Forgets every measurement (the rows or the font changed).
    void clearCache();

  private:
    struct Measure {
        std::int32_t labelWidth = -1; // single-line widths; -1 until measured
        std::int32_t titleWidth = -1;
        std::int32_t width = -1; // text width `height` was measured at
        std::int32_t height = 0;
    };
    // Made in chunks as rows are first measured, so a huge feed costs no big allocation at once.
    static constexpr std::size_t chunkRows = 4096;
    Measure& measureOf(std::size_t row) const;
    mutable std::vector<std::unique_ptr<Measure[]>> cache_;
    mutable QFont cacheFont_; // the font the cache was measured in
};

// A story list: selecting a row (click, arrow keys, Enter/Return) opens it, and so does
// clicking or pressing Enter on the row that is already selected. Focus alone opens nothing.
// A browsing list (the narrow one, where opening covers the list) moves only its keyboard row
// on Up, Down, Page Up, Page Down, Home, End and typed text; Enter, Return, Space or a click
// select and open it.
class StoryListView final : public QListView {
    Q_OBJECT
  public:
    explicit StoryListView(std::function<void(int row)> open, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void setBrowsing(bool browsing) { browsing_ = browsing; }

    // Shows `row` selected (and current) without opening it; -1 clears the selection.
    void showOpen(int row);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void openRow(int row);

    std::function<void(int)> open_;
    bool quiet_ = false;            // selection changes made by showOpen open nothing
    bool browsing_ = false;         // the keys move the keyboard's row without selecting
    QPersistentModelIndex pressed_; // a press on the row that was already selected
};

// Shows the open release selected in both lists: `row` when given, else the first row with its
// id; the selection is cleared when the rows do not hold it. Called after each open from a
// list and after the rows were replaced.
void showOpenRow(vellmoreUI& ui, int row = -1);

} // namespace vellmore::app
