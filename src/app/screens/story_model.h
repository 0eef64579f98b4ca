// The feed as a list model: one row per story of the wire's state, shared by both story lists.
// It follows the state: a replaced feed is a model reset around the replacement. Row data are
// plain texts only; further per-row roles join the Roles enumeration.
#pragma once

#include <QAbstractListModel>

namespace vellmore::app {

class WireState;

class StoryListModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    // IdRole: the release id (qint64). NewRole: true for a release no earlier load of this
    // market and language had; its accessible description is then "new".
    enum Roles { LabelRole = Qt::UserRole + 1, TitleRole, IdRole, NewRole };

    explicit StoryListModel(const WireState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Plain texts only: the display and accessible text is "Label\nTitle"; there is no tooltip.
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    const WireState& state_;
};

} // namespace vellmore::app
