/*
 * Serves the rows of a WireState to list views without holding a copy: rowCount() and data() read
 * the state at each call, so the state has to outlive the model. The state's signals drive every
 * notification the model sends to its views.
 */
#include "screens/story_model.h"

#include "shell/client_text.h"
#include "shell/wire_state.h"

namespace vellmore::app {

StoryListModel::StoryListModel(const WireState& state, QObject* parent)
    : QAbstractListModel(parent), state_(state) {
    // The state's rows may change only between these two signals, since views must hear of a reset
    // before the old rows go.
    connect(&state, &WireState::rowsAboutToBeReplaced, this, &StoryListModel::beginResetModel);
    connect(&state, &WireState::rowsReplaced, this, &StoryListModel::endResetModel);
    // New ids leave the rows in place, so two roles are refreshed across the list; an empty list
    // has no last row to name.
    connect(&state, &WireState::newIdsChanged, this, [this] {
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1),
                             {NewRole, Qt::AccessibleDescriptionRole});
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
    case Qt::AccessibleDescriptionRole:
        return state_.newIds().count(s.ID) > 0 ? QStringLiteral("new") : QVariant();
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return qs(s.Label) + QStringLiteral("\n") + qs(s.Title);
    default:
        return {};
    }
}

} // namespace vellmore::app
