/*
 * Serves the state's current stories as list rows, building each value when a view asks and
 * keeping no story of its own. Changes come in as signals: a replacement of the rows becomes a
 * model reset, while a change of new, read, watch or kept marks becomes dataChanged naming just
 * the roles it touches. The state is held by reference and the mark sources by plain pointer, so
 * they must outlive their use here. Marks are looked up by release id, except watch marks, which
 * go by row number.
 */
#include "wire/story_model.h"

#include "base/client_text.h"
#include "company/watch_marks.h"
#include "core/wire_state.h"
#include "wire/kept_stories.h"
#include "wire/read_marks.h"

namespace vellmore::app {

namespace {

// The roles a change of read marks touches: views repaint, and their heights stay.
const QList<int> readRoles = {StoryListModel::ReadRole, Qt::AccessibleDescriptionRole};

} // namespace

StoryListModel::StoryListModel(const WireState& state, const ReadMarks* readMarks, QObject* parent)
    : QAbstractListModel(parent), state_(state), readMarks_(readMarks) {
    // The two signals must bracket the replacement: rowCount() and data() read the live rows, so
    // in between the count may differ from what the views last saw.
    connect(&state, &WireState::rowsAboutToBeReplaced, this, &StoryListModel::beginResetModel);
    connect(&state, &WireState::rowsReplaced, this, &StoryListModel::endResetModel);
    connect(&state, &WireState::newIdsChanged, this, [this] {
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1),
                             {NewRole, Qt::AccessibleDescriptionRole});
    });
    if (readMarks != nullptr) {
        connect(readMarks, &ReadMarks::marked, this, &StoryListModel::markedRow);
        connect(readMarks, &ReadMarks::marksChanged, this, &StoryListModel::readMarksChanged);
    }
}

// Scans to the end instead of stopping at the first match, so a release listed in two rows is
// updated in both; an id not listed emits nothing.
void StoryListModel::markedRow(std::int64_t id) {
    const std::vector<Story>& rows = state_.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].ID != id) continue;
        const QModelIndex at = index(int(i), 0);
        emit dataChanged(at, at, readRoles);
    }
}

void StoryListModel::readMarksChanged() {
    const int n = rowCount();
    // With 3 rows the range is 0 to 2; with none, the end would be row -1, an invalid index.
    if (n > 0) emit dataChanged(index(0, 0), index(n - 1, 0), readRoles);
}

// Emits nothing for rows already shown, so newStoryList calls it before the first view gets the
// model.
void StoryListModel::setWatchMarks(const WatchMarks* watchMarks) {
    watchMarks_ = watchMarks;
    connect(watchMarks, &WatchMarks::marksChanged, this, [this] {
        if (rowCount() == 0) return;
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0),
                         {WatchMarkRole, Qt::AccessibleDescriptionRole});
    });
}

void StoryListModel::setKept(const KeptStories* kept) {
    kept_ = kept;
    const QList<int> roles = {KeptRole, Qt::AccessibleDescriptionRole};
    // The roles are captured by copy because the handler runs after setKept has returned.
    connect(kept, &KeptStories::keptChanged, this, [this, roles](qint64 id) {
        const std::vector<Story>& rows = state_.rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].ID == id) emit dataChanged(index(int(i), 0), index(int(i), 0), roles);
    });
    connect(kept, &KeptStories::reset, this, [this, roles] {
        if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), roles);
    });
}

int StoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(state_.rows().size());
}

QVariant StoryListModel::data(const QModelIndex& index, int role) const {
    const std::vector<Story>& rows = state_.rows();
    if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= rows.size()) return {};
    const Story& s = rows[std::size_t(index.row())];
    switch (role) {
    case LabelRole:
        return qs(s.Label);
    case TitleRole:
        return qs(s.Title);
    case IdRole:
        return qint64(s.ID);
    case NewRole:
        return state_.newIds().count(s.ID) > 0;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return qs(s.Label) + QStringLiteral("\n") + qs(s.Title);
    case ReadRole:
        return readMarks_ != nullptr && readMarks_->isRead(s.ID);
    case WatchMarkRole:
        return watchMarks_ ? watchMarks_->marksFor(index.row()) : QStringList();
    case KeptRole:
        return kept_ != nullptr && kept_->isKept(s.ID);
    // Parts keep a fixed order: a new, kept story naming watched symbols A and B gives "new, kept,
    // Mentions A, B".
    case Qt::AccessibleDescriptionRole: {
        QStringList parts;
        if (state_.newIds().count(s.ID) > 0) parts << QStringLiteral("new");
        if (readMarks_ != nullptr && readMarks_->isRead(s.ID)) parts << QStringLiteral("read");
        if (kept_ != nullptr && kept_->isKept(s.ID)) parts << QStringLiteral("kept");
        const QStringList symbols =
            watchMarks_ ? watchMarks_->marksFor(index.row()) : QStringList();
        if (!symbols.isEmpty())
            parts << QStringLiteral("Mentions ") + symbols.join(QStringLiteral(", "));
        if (parts.isEmpty()) return {};
        return parts.join(QStringLiteral(", "));
    }
    // MatchRole and SnippetRole end here too, as an invalid QVariant.
    default:
        return {};
    }
}

} // namespace vellmore::app
