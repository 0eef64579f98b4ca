// The feed as a list model: one row per story of the wire's state, shared by both story lists.
// It follows the state: a replaced feed is a model reset around the replacement. Row data are
// plain texts only; further per-row roles join the Roles enumeration.
#pragma once

#include <QAbstractListModel>

#include <cstdint>

namespace vellmore::app {

class KeptStories;
class ReadMarks;
class WatchMarks;
class WireState;

class StoryListModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    // IdRole: the release id (qint64). NewRole: true for a release no earlier load of this
    // market and language had; its accessible description then begins with "new".
    enum Roles {
        LabelRole = Qt::UserRole + 1,
        TitleRole,
        ReadRole,      // bool: the release was opened before
        WatchMarkRole, // QStringList: the symbols of the watched companies the story names
        IdRole,
        NewRole,
        KeptRole,    // bool: the story is kept for good; its accessible description says "kept"
        MatchRole,   // QStringList: the search words to mark (search results only)
        SnippetRole, // QString: a line of the story's text around a match (search results only)
    };

    // With `readMarks`, rows opened before are reported read: ReadRole true and the accessible
    // description "read" (no description otherwise).
    explicit StoryListModel(const WireState& state, const ReadMarks* readMarks = nullptr,
                            QObject* parent = nullptr);

    // Follows `watchMarks` (kept by the caller, alive as long as this model): the rows they name
    // carry them in WatchMarkRole, and the accessible description names them.
    void setWatchMarks(const WatchMarks* watchMarks);
    // Follows `kept` (alive as long as this model): kept rows carry KeptRole.
    void setKept(const KeptStories* kept);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Plain texts only: the display and accessible text is "Label\nTitle"; there is no tooltip.
    // A row that names a watched company has the accessible description "Mentions SYMBOL".
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    void markedRow(std::int64_t id);
    void readMarksChanged();

    const WireState& state_;
    const ReadMarks* readMarks_;
    const WatchMarks* watchMarks_ = nullptr;
    const KeptStories* kept_ = nullptr;
};

} // namespace vellmore::app
