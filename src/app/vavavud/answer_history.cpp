/*
 * Keeps past answers in a list model sorted newest first and narrows them by a search text in a
 * proxy model. The sort order set by setEntries is what add relies on to find its row by binary
 * search. Rows show a shortened question, while the search reads the full question and answer.
 */
#include "vavavud/answer_history.h"

#include <QLocale>

#include <algorithm>

namespace vellmore::app {

namespace {

// Newest first; among answers of the same moment the later saved first.
bool newerFirst(const HistoryEntry& a, const HistoryEntry& b) {
    // The id breaks ties, so entries with different ids have a definite order even when asked at
    // the same moment.
    if (a.asked != b.asked) return a.asked > b.asked;
    return a.id > b.id;
}

// The question as one line for the list, cut to a length no row needs.
QString questionLine(const QString& question) {
    constexpr qsizetype longest = 200;
    QString line = question.simplified();
    // The ellipsis counts towards the limit: 201 characters become 199 plus the ellipsis, while
    // exactly 200 stay whole.
    if (line.size() > longest) line = line.left(longest - 1) + QChar(0x2026);
    return line;
}

} // namespace

QString askedWhen(const QDateTime& at, const QDateTime& now) {
    const QDateTime local = at.toLocalTime();
    // Both years are compared in local time, so around New Year the year shown or left out follows
    // the user's calendar and not UTC.
    const bool thisYear = local.date().year() == now.toLocalTime().date().year();
    return QLocale::c().toString(local, thisYear ? QStringLiteral("d MMM HH:mm")
                                                 : QStringLiteral("d MMM yyyy HH:mm"));
}

QString endWord(AnswerOutcome end) {
    switch (end) {
    case AnswerOutcome::Finished:
        return QString();
    case AnswerOutcome::CutOff:
        return QStringLiteral("cut off");
    case AnswerOutcome::Stopped:
        return QStringLiteral("stopped");
    case AnswerOutcome::Failed:
        return QStringLiteral("failed");
    }
    return QString();
}

HistoryModel::HistoryModel(QObject* parent) : QAbstractListModel(parent) {}

void HistoryModel::setEntries(QList<HistoryEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), newerFirst);
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

void HistoryModel::add(HistoryEntry entry) {
    // An entry with the same id is replaced, not doubled. This must precede the search below,
    // since removing a row afterwards could shift the position found.
    remove(entry.id);
    const auto at = std::lower_bound(entries_.cbegin(), entries_.cend(), entry, newerFirst);
    const int row = int(at - entries_.cbegin());
    beginInsertRows(QModelIndex(), row, row);
    entries_.insert(row, std::move(entry));
    endInsertRows();
}

bool HistoryModel::remove(std::int64_t id) {
    const int row = rowOf(id);
    if (row < 0) return false;
    beginRemoveRows(QModelIndex(), row, row);
    entries_.removeAt(row);
    endRemoveRows();
    return true;
}

int HistoryModel::rowOf(std::int64_t id) const {
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].id == id) return i;
    return -1;
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    const HistoryEntry& e = entries_[index.row()];
    switch (role) {
    case Qt::DisplayRole: {
        QString when = askedWhen(e.asked);
        if (e.end != AnswerOutcome::Finished) when += QStringLiteral(" · ") + endWord(e.end);
        return questionLine(e.question) + QLatin1Char('\n') + when;
    }
    case Qt::AccessibleTextRole: {
        QString text = questionLine(e.question) + QStringLiteral(", asked ") + askedWhen(e.asked);
        if (e.end != AnswerOutcome::Finished) text += QStringLiteral(", ") + endWord(e.end);
        return text;
    }
    case IdRole:
        return qint64(e.id);
    case QuestionRole:
        return e.question;
    case TextRole:
        return e.text;
    default:
        return {};
    }
}

HistoryFilter::HistoryFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

void HistoryFilter::setSearch(const QString& text) {
    const QString search = text.trimmed();
    // Only a change in the trimmed text filters again; going from "ink" to "ink " leaves the rows
    // alone.
    if (search == search_) return;
    search_ = search;
    invalidateRowsFilter();
}

bool HistoryFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (search_.isEmpty()) return true;
    const auto* model = qobject_cast<const HistoryModel*>(sourceModel());
    // Without a HistoryModel as its source, the filter lets rows through unsearched.
    if (model == nullptr || sourceParent.isValid()) return true;
    const HistoryEntry& e = model->entry(sourceRow);
    // Matching uses the uncut strings, so a hit past the 200 characters shown in the row still
    // keeps it.
    return e.question.contains(search_, Qt::CaseInsensitive) ||
           e.text.contains(search_, Qt::CaseInsensitive);
}

} // namespace vellmore::app
