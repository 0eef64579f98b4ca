// The story lists: a view over the one story model that opens a row when the user selects it,
// painted by the story delegate. No widget is made per story; the view lays rows out in batches
// between events, so no feed size stalls the UI thread.
#pragma once

#include "core/wire_layout.h"
#include "wire/story_delegate.h"
#include "wire/story_model.h"

#include <QListView>

#include <functional>

namespace vellmore::app {

struct vellmoreUI;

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
    // Lays out, before the next paint, the rows that can show in the viewport, and the rest in
    // batches between events.
    void doItemsLayout() override;
    void setBrowsing(bool browsing) { browsing_ = browsing; }

    // Shows `row` selected (and current) without opening it; -1 clears the selection.
    void showOpen(int row);

    // Where the reader is in the list: the release whose row is at the top of the view, how far
    // that row starts above the view's top, and the scroll bar's value.
    struct Place {
        qint64 topId = 0;
        int offset = 0;
        int value = 0;
        bool onRow = false;
    };
    Place place() const;
    // After the rows were replaced: the top of the list when the reader was at the top (so
    // that new rows above show), else the same release at the same height when it is still
    // listed, else the same scroll bar value.
    void restorePlace(const Place& place);

    // Called with the id of each row marked new that a paint of the list put on screen.
    void setNewShown(std::function<void(qint64 id)> shown) { newShown_ = std::move(shown); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void openRow(int row);

    std::function<void(int)> open_;
    std::function<void(qint64)> newShown_;
    bool quiet_ = false;            // selection changes made by showOpen open nothing
    bool browsing_ = false;         // the keys move the keyboard's row without selecting
    QPersistentModelIndex pressed_; // a press on the row that was already selected
};

// Story lists are built by newStoryList (core/vellmore_ui.h).

// Shows the open release selected in both lists: `row` when given, else the first row with its
// id; the selection is cleared when the rows do not hold it. Called after each open from a
// list and after the rows were replaced.
void showOpenRow(vellmoreUI& ui, int row = -1);

// Builds one arrangement's story list over the record's model (called by newUI).
StoryListView* newStoryList(vellmoreUI& ui, WireLayout layout);

} // namespace vellmore::app
