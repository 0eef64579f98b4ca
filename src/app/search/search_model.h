// The search's results as a list model read like the wire's: the same roles as the wire's
// story model (label, title, id, watched companies named, kept), plus the words to mark and a
// line of the story's text around the match. Plain texts only. UI thread only.
#pragma once

#include "store/story_search.h"

#include <QAbstractListModel>
#include <QStringList>

#include <vector>

namespace vellmore::app {

class KeptStories;

class SearchResultsModel final : public QAbstractListModel {
    Q_OBJECT

  public:
    explicit SearchResultsModel(const KeptStories* kept, QObject* parent = nullptr);

    // Replaces the results whole. `terms` are the search words (StoryListModel::MatchRole);
    // `marks` the symbols of the watched companies each result names, by row, and `lines` the
    // line of text shown under each (resultLines); either may be empty.
    void setResults(std::vector<store::FoundStory> stories, QStringList terms,
                    std::vector<QStringList> marks, std::vector<QString> lines = {});
    const store::FoundStory* at(int row) const;
    // The row of release `id`, or -1.
    int rowOf(qint64 id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    // The accessible text is "Label\nTitle", the description the line around the match, then
    // "kept" and "Mentions SYMBOL" when they apply.
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<store::FoundStory> stories_;
    std::vector<QString> snippets_;
    std::vector<QStringList> marks_;
    QStringList terms_;
    const KeptStories* kept_;
};

// The line under each result: its summary, unless a word of `terms` is only further in its
// text, then the line around it. Pure: the search computes it on its own thread.
std::vector<QString> resultLines(const std::vector<store::FoundStory>& stories,
                                 const QStringList& terms);

// A line of `text` around the first word that `terms` mark, at most about `length` characters,
// with "…" where it was cut; empty when no word of it is marked.
QString snippetAround(const QString& text, const QStringList& terms, int length = 160);

} // namespace vellmore::app
