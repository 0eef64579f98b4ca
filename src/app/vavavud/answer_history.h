// The Vavavud's history as the panel shows it: saved answers, newest first, and the search that
// narrows them by question and answer text. UI thread only.
#pragma once

#include "store/store.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>

#include <cstdint>

namespace vellmore::app {

// How an answer ended: the store's own enumeration, so a saved answer keeps it as it is.
using store::AnswerOutcome;

// One saved answer.
struct HistoryEntry {
    std::int64_t id = 0; // the store's id
    QString question;    // as asked
    QString lang;
    QDateTime asked;
    QString text; // as the panel showed it when it ended, citation lines included
    AnswerOutcome end = AnswerOutcome::Finished;
};

// "16 Dec 09:12" in local time, with the year ("16 Dec 2023 09:12") when `at` is not in the
// year of `now`. English month names whatever the locale, like every other text of the window.
QString askedWhen(const QDateTime& at, const QDateTime& now = QDateTime::currentDateTime());

// The saved answers, newest first. Each row shows its question on one line and when it was asked
// (and how it ended, unless it finished) below; screen readers hear both in one sentence. Every
// role holds plain text.
class HistoryModel final : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { IdRole = Qt::UserRole + 1, QuestionRole, TextRole };

    explicit HistoryModel(QObject* parent = nullptr);

    // Replaces every row; `entries` are sorted newest first here.
    void setEntries(QList<HistoryEntry> entries);
    // Puts one answer in its place by time (at the top for a new one); one already listed with
    // the same id is replaced.
    void add(HistoryEntry entry);
    // Removes the answer with this id; false when there is none.
    bool remove(std::int64_t id);

    const HistoryEntry& entry(int row) const { return entries_[row]; }
    // The row of the answer with this id, or -1.
    int rowOf(std::int64_t id) const;
    const QList<HistoryEntry>& entries() const { return entries_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    QList<HistoryEntry> entries_;
};

// Rows whose question or answer text contains the search text, letter case ignored. An empty or
// blank search lets every row through.
class HistoryFilter final : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    explicit HistoryFilter(QObject* parent = nullptr);
    void setSearch(const QString& text);
    QString search() const { return search_; }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    QString search_;
};

// The short word for how an answer ended, empty for a finished one: "cut off", "stopped",
// "failed".
QString endWord(AnswerOutcome end);

} // namespace vellmore::app
