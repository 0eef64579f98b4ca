/*
 * Holds one set of search results and presents it to list views, together with the line of text
 * that shows why each story matched. setResults() swaps the whole set inside a model reset and
 * keeps stories, marks and snippets equal in length, which lets data() index all three by the same
 * row. The kept flag is the exception: it is read live from KeptStories when there is one, and
 * that object's signals refresh the rows.
 */
#include "search/search_model.h"

#include "base/client_text.h"
#include "widgets/marked_text.h"
#include "wire/kept_stories.h"
#include "wire/story_model.h"

namespace vellmore::app {

namespace {

// About `length` characters of `text` from a little before `at`, with "…" where it was cut.
QString lineAround(const QString& text, int at, int length = 160) {
    // A quarter of the length goes before the match. With at = 100 and length = 160, start is 60,
    // then moves back to the beginning of the word it falls in; with at = 10 it is clamped to 0
    // and no leading "…" is added.
    const int lead = length / 4;
    int start = std::max(0, at - lead);
    // Start at a word.
    while (start > 0 && text[start - 1].isLetterOrNumber())
        --start;
    QString line = text.mid(start, length).simplified();
    if (start > 0) line.prepend(QStringLiteral("…"));
    if (start + length < text.size()) line.append(QStringLiteral("…"));
    return line;
}

} // namespace

QString snippetAround(const QString& text, const QStringList& terms, int length) {
    const auto ranges = markRanges(text, markWords(terms), {}, {});
    return ranges.isEmpty() ? QString() : lineAround(text, ranges.first().start, length);
}

SearchResultsModel::SearchResultsModel(const KeptStories* kept, QObject* parent)
    : QAbstractListModel(parent), kept_(kept) {
    // Without a KeptStories there is nothing to follow, and data() falls back on the flag stored
    // with each result.
    if (kept == nullptr) return;
    const QList<int> roles = {StoryListModel::KeptRole, Qt::AccessibleDescriptionRole};
    connect(kept, &KeptStories::keptChanged, this, [this, roles](qint64 id) {
        // The changed story may not be among the results; rowOf() then gives -1 and no view is
        // told.
        if (const int row = rowOf(id); row >= 0) emit dataChanged(index(row), index(row), roles);
    });
    connect(kept, &KeptStories::reset, this, [this, roles] {
        if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), roles);
    });
}

std::vector<QString> resultLines(const std::vector<store::FoundStory>& stories,
                                 const QStringList& terms) {
    std::vector<QString> lines;
    lines.reserve(stories.size());
    const QList<MarkWord> words = markWords(terms);
    for (const store::FoundStory& f : stories) {
        const QString summary = qs(f.story.Summary);
        const QString shown =
            qs(f.story.Label) + QLatin1Char('\n') + qs(f.story.Title) + QLatin1Char('\n') + summary;
        QString line = summary.simplified();
        for (const MarkWord& w : words) {
            // A word already visible in the label, title or summary needs no other line. The first
            // word that is not visible decides: if the body has it, the line around it replaces
            // the summary, otherwise the summary stays. Later words are not tried.
            if (!markRanges(shown, {w}, {}, {}).isEmpty()) continue;
            const QString body = qs(f.story.Body);
            const auto at = markRanges(body, {w}, {}, {});
            if (!at.isEmpty()) line = lineAround(body, at.first().start);
            break;
        }
        lines.push_back(line);
    }
    return lines;
}

void SearchResultsModel::setResults(std::vector<store::FoundStory> stories, QStringList terms,
                                    std::vector<QStringList> marks, std::vector<QString> lines) {
    beginResetModel();
    stories_ = std::move(stories);
    terms_ = std::move(terms);
    marks_ = std::move(marks);
    // Callers may pass no marks: three stories with an empty list get three empty entries, so
    // marks_[row] stays in range.
    marks_.resize(stories_.size());
    // Lines of any other count than the stories are dropped and worked out here, from the members
    // assigned just above.
    snippets_ = lines.size() == stories_.size() ? std::move(lines) : resultLines(stories_, terms_);
    endResetModel();
}

const store::FoundStory* SearchResultsModel::at(int row) const {
    return row >= 0 && std::size_t(row) < stories_.size() ? &stories_[std::size_t(row)] : nullptr;
}

int SearchResultsModel::rowOf(qint64 id) const {
    for (std::size_t i = 0; i < stories_.size(); ++i)
        if (stories_[i].story.ID == id) return int(i);
    return -1;
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(stories_.size());
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
    // An invalid index becomes row -1, for which at() returns null.
    const store::FoundStory* f = at(index.isValid() ? index.row() : -1);
    if (f == nullptr) return {};
    const Story& s = f->story;
    const bool kept = kept_ != nullptr ? kept_->isKept(s.ID) : f->kept;
    const std::size_t row = std::size_t(index.row());
    switch (role) {
    case StoryListModel::LabelRole:
        return qs(s.Label);
    case StoryListModel::TitleRole:
        return qs(s.Title);
    case StoryListModel::IdRole:
        return qint64(s.ID);
    case StoryListModel::KeptRole:
        return kept;
    case StoryListModel::WatchMarkRole:
        return marks_[row];
    case StoryListModel::MatchRole:
        return terms_;
    case StoryListModel::SnippetRole:
        return snippets_[row];
    case StoryListModel::ReadRole:
    case StoryListModel::NewRole:
        return false;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return qs(s.Label) + QStringLiteral("\n") + qs(s.Title);
    case Qt::AccessibleDescriptionRole: {
        QStringList parts;
        if (!snippets_[row].isEmpty()) parts << snippets_[row];
        if (kept) parts << QStringLiteral("kept");
        if (!marks_[row].isEmpty())
            parts << QStringLiteral("Mentions ") + marks_[row].join(QStringLiteral(", "));
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

} // namespace vellmore::app
