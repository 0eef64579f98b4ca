// The Vavavud's "History": a search field, the saved answers newest first, and "Export…".
// Choosing an answer (a click, or Enter on it) asks for it to be shown; the Delete key on the
// list asks for the current one to be deleted; "Export…" offers the selected answer or the
// whole history. The pane only asks: the panel owns the store and the answer view. UI thread
// only.
#pragma once

#include "vavavud/answer_history.h"

#include <QWidget>

#include <cstdint>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace vellmore::app {

class HistoryPane final : public QWidget {
    Q_OBJECT

  public:
    explicit HistoryPane(QWidget* parent = nullptr);

    HistoryModel* model() const { return model_; }
    HistoryFilter* filter() const { return filter_; }
    QLineEdit* search() const { return search_; }
    QListView* list() const { return list_; }
    QPushButton* exportButton() const { return export_; }

    // The answer at the list's current row, or null.
    const HistoryEntry* current() const;
    // Shows how the last export went, below "Export…"; an empty text hides the line.
    void setExportNote(const QString& text);

  signals:
    void chosen(const vellmore::app::HistoryEntry& entry);
    void deleteRequested(std::int64_t id);
    // "Export…": the current answer alone, or every saved answer.
    void exportRequested(bool wholeHistory);

  private:
    void updateEmptyNote();

    HistoryModel* model_ = nullptr;
    HistoryFilter* filter_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* emptyNote_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* exportNote_ = nullptr;
};

} // namespace vellmore::app
