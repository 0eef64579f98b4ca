/*
 * Finds which watched companies each story names and keeps the answer as one list of symbols per
 * row. An update matches a small feed on the spot and hands a larger one to a task, which works on
 * copies of the texts and posts its marks back. Both ways end in the same step, which swaps in the
 * new marks and signals the change. A counter raised by each update tells a late result from the
 * current one.
 */
#include "screens/story_marks.h"

#include "shell/tasks.h"
#include "shell/ui_do.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stop_token>
#include <string>

namespace vellmore::app {

namespace {

using StoryTexts = std::array<std::string, 3>; // label, title, summary

// Stops early (with the rest unmarked) when `stop` is requested: quitting does not wait for it.
std::vector<QStringList> matchAll(const std::vector<StoryTexts>& texts,
                                  std::vector<WatchedCompany> companies,
                                  std::stop_token stop = {}) {
    const CompanyMatcher matcher(std::move(companies));
    std::vector<QStringList> marks(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i % 256 == 0 && stop.stop_requested()) break;
        marks[i] =
            matcher.match(QString::fromStdString(texts[i][0]), QString::fromStdString(texts[i][1]),
                          QString::fromStdString(texts[i][2]));
    }
    return marks;
}

} // namespace

StoryMarks::StoryMarks(QObject* parent) : QObject(parent) {}

void StoryMarks::update(const std::vector<Story>& rows, std::vector<WatchedCompany> companies) {
    const std::uint64_t generation = ++generation_;
    // A task still running for an earlier update will be dropped without clearing this flag, so it
    // is cleared here.
    matching_ = false;
    if (companies.empty() || rows.empty()) {
        apply(std::vector<QStringList>(rows.size()));
        return;
    }
    // Only the texts that can name a company travel; the bodies stay.
    std::vector<StoryTexts> texts;
    texts.reserve(rows.size());
    for (const Story& s : rows)
        texts.push_back({s.Label, s.Title, s.Summary});
    if (rows.size() <= inlineLimit) {
        apply(matchAll(texts, std::move(companies)));
        return;
    }
    // The old marks belong to the replaced rows and would show on the wrong stories while the task
    // runs.
    apply(std::vector<QStringList>(rows.size()));
    matching_ = true;
    QObject* context = this;
    startTask([this, context, generation, texts = std::move(texts),
               companies = std::move(companies)](std::stop_token stop) mutable {
        auto marks =
            std::make_shared<std::vector<QStringList>>(matchAll(texts, std::move(companies), stop));
        if (stop.stop_requested()) return;
        uiDoFor(context, [this, generation, marks] {
            // If this task began as generation 4 and another update made it 5, its marks no longer
            // fit the rows.
            if (generation != generation_) return;
            matching_ = false;
            apply(std::move(*marks));
        });
    });
}

void StoryMarks::apply(std::vector<QStringList> marks) {
    // Counted before the old marks are overwritten: going from some marks to none must signal too,
    // while none to none stays silent.
    const bool had = markedRows() > 0;
    marks_ = std::move(marks);
    if (had || markedRows() > 0) emit marksChanged();
}

QStringList StoryMarks::marksFor(int row) const {
    if (row < 0 || std::size_t(row) >= marks_.size()) return {};
    return marks_[std::size_t(row)];
}

int StoryMarks::markedRows() const {
    return int(std::count_if(marks_.begin(), marks_.end(),
                             [](const QStringList& m) { return !m.isEmpty(); }));
}

} // namespace vellmore::app
