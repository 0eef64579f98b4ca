// The Vavavud's "History": a search field, the saved answers newest first, "Delete" and
// "Export…". Choosing an answer (a click, or Enter on it) asks for it to be shown; "Delete", the
// Delete key on the list and the list's context menu take the current one off the list at once
// and offer "Undo" for a few seconds; only when the undo is no longer offered (its time is up,
// another answer is deleted, the pane is hidden or the program quits) is the deletion
// confirmed, for the panel to carry out in the store. "Export…" offers the selected answer or
// the whole history. The pane only asks: the panel owns the store and the answer view. UI
// thread only.
#pragma once

#include "vavavud/answer_history.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace vellmore::app {

class HistoryPane final : public QWidget {
    Q_OBJECT

  public:
    // How long "Undo" is offered after a deletion.
    static constexpr std::chrono::seconds undoTime{8};

    explicit HistoryPane(QWidget* parent = nullptr);
    // Confirms a deletion still waiting for its undo.
    ~HistoryPane() override;

    HistoryModel* model() const { return model_; }
    HistoryFilter* filter() const { return filter_; }
    QLineEdit* search() const { return search_; }
    QListView* list() const { return list_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* undoButton() const { return undo_; }
    QLabel* undoNote() const { return undoNote_; }

    // Takes the current answer off the list, with "Undo" offered (nothing without one).
    void deleteCurrent();
    // Puts the answer deleted last back, while "Undo" is offered.
    void undoDelete();
    // Ends the undo's offer: the deletion waiting for it is confirmed.
    void confirmDeletion();
    // The answer taken off the list and waiting for its undo, if any.
    std::optional<std::int64_t> pendingDeletion() const;

    // The answer at the list's current row, or null.
    const HistoryEntry* current() const;
    // Shows how the last export went, below "Export…"; an empty text hides the line.
    void setExportNote(const QString& text);

  signals:
    void chosen(const vellmore::app::HistoryEntry& entry);
    // Taken off the list (its undo is offered).
    void removed(const vellmore::app::HistoryEntry& entry);
    // Deleted for good: the undo is no longer offered.
    void deleteConfirmed(std::int64_t id);
    // "Export…": the current answer alone, or every saved answer.
    void exportRequested(bool wholeHistory);

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void updateEmptyNote();
    void updateDeleteButton();

    HistoryModel* model_ = nullptr;
    HistoryFilter* filter_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* emptyNote_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* delete_ = nullptr;
    QLabel* exportNote_ = nullptr;
    QWidget* undoBar_ = nullptr;
    QLabel* undoNote_ = nullptr;
    QPushButton* undo_ = nullptr;
    QTimer undoTimer_;
    std::optional<HistoryEntry> pending_; // deleted, the undo still offered
};

} // namespace vellmore::app
