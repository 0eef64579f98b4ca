// The feed as a list model: one row per story of the wire's state, shared by both story lists.
// It follows the state: a replaced feed is a model reset around the replacement. Row data are
// plain texts only; further per-row roles join the Roles enumeration.
#pragma once

#include <QAbstractListModel>

namespace vellmore::app {

class StoryMarks;
class WireState;

class StoryListModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Roles {
        LabelRole = Qt::UserRole + 1,
        TitleRole,
        MarkRole, // QStringList: the symbols of the watched companies the story names
    };

    explicit StoryListModel(const WireState& state, QObject* parent = nullptr);

    // Follows `marks` (kept by the caller, alive as long as this model): the rows they name
    // carry them in MarkRole, and the accessible description names them.
    void setMarks(const StoryMarks* marks);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Plain texts only: the display and accessible text is "Label\nTitle"; there is no tooltip.
    // A row that names a watched company has the accessible description "Mentions SYMBOL".
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    const WireState& state_;
    const StoryMarks* marks_ = nullptr;
};

} // namespace vellmore::app
