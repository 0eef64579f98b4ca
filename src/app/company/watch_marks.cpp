/*
 * Keeps, for each story row, the symbols of the watched companies it names. Marks reach the rows
 * in one of three ways: prepared by the load that brought them, matched at once for a short list,
 * or matched in a background task for a long one. A load's marks may come before or after
 * update(), so expect() announces them and handOver() either keeps them or ends the wait. A
 * generation number, raised by update() and clear(), makes late results of the background match
 * fall away.
 */
#include "company/watch_marks.h"

#include "base/tasks.h"
#include "base/ui_do.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <stop_token>
#include <string>
#include <utility>

namespace vellmore::app {

namespace {

using StoryTexts = std::array<std::string, 3>; // label, title, summary

// Rows whose texts are copied for the background match per pass of the event loop: about a
// millisecond's work.
constexpr std::size_t copySlice = 2000;

QStringList matchStory(const CompanyMatcher& matcher, const std::string& label,
                       const std::string& title, const std::string& summary) {
    return matcher.match(QString::fromStdString(label), QString::fromStdString(title),
                         QString::fromStdString(summary));
}

} // namespace

// Travels from the UI thread to the task. `rows` is read only while copying, on the UI thread, and
// the vector must stay in place until then or until the generation moves on.
struct WatchMarks::Pending {
    std::uint64_t generation;
    const std::vector<Story>* rows;
    std::vector<WatchedCompany> companies;
    std::vector<StoryTexts> texts; // only the texts that can name a company travel
};

WatchMarks::WatchMarks(QObject* parent) : QObject(parent) {}

WatchMarks::~WatchMarks() = default;

// Works from its arguments alone and touches no marks on show. The ids are kept beside the marks
// so that fits() can later tell whether they belong to the rows shown.
WatchMarks::Prepared WatchMarks::prepare(const std::vector<Story>& rows,
                                         std::vector<WatchedCompany> companies) {
    Prepared prepared;
    if (companies.empty()) return prepared;
    // Copied before the matcher takes the list by move.
    prepared.companies = companies;
    const CompanyMatcher matcher(std::move(companies));
    prepared.ids.reserve(rows.size());
    prepared.marks.reserve(rows.size());
    for (const Story& s : rows) {
        prepared.ids.push_back(s.ID);
        prepared.marks.push_back(matchStory(matcher, s.Label, s.Title, s.Summary));
    }
    return prepared;
}

// Drops marks kept from an earlier load. An empty list means that no marks are awaited.
void WatchMarks::expect(std::vector<WatchedCompany> companies) {
    prepared_.reset();
    if (companies.empty())
        expected_.reset();
    else
        expected_ = std::move(companies);
}

// The ids must agree in order too, since marks are found by row number alone.
bool WatchMarks::fits(const Prepared& prepared, const std::vector<Story>& rows,
                      const std::vector<WatchedCompany>& companies) {
    return prepared.companies == companies && prepared.ids.size() == rows.size() &&
           std::equal(rows.begin(), rows.end(), prepared.ids.begin(),
                      [](const Story& s, std::int64_t id) { return s.ID == id; });
}

void WatchMarks::handOver(Prepared prepared) {
    if (!waiting_) {
        // Here before the rows were matched: kept for their update().
        if (expected_ && prepared.companies == *expected_) prepared_ = std::move(prepared);
        return;
    }
    // Marks of an earlier load, whose rows have gone meanwhile, leave the wait as it is.
    if (!fits(prepared, *waiting_->rows, waiting_->companies)) return;
    // The wait ends before apply(), whose signal may lead a listener to ask for the state.
    waiting_.reset();
    matching_ = false;
    apply(std::move(prepared.marks));
}

void WatchMarks::update(const std::vector<Story>& rows, std::vector<WatchedCompany> companies) {
    // Raised first, so a copy or match still under way for the earlier rows ends without effect.
    const std::uint64_t generation = ++generation_;
    matching_ = false;
    waiting_.reset();
    // Taken out whether it fits or not: kept marks serve one update() at most.
    std::optional<Prepared> prepared = std::exchange(prepared_, std::nullopt);
    const bool expected = expected_ && *expected_ == companies;
    expected_.reset();
    if (prepared && fits(*prepared, rows, companies)) {
        apply(std::move(prepared->marks));
        return;
    }
    if (expected && !rows.empty()) {
        // The load that brought these rows is matching them: no marks until it hands them over.
        apply(std::vector<QStringList>(rows.size()));
        matching_ = true;
        // Holds a pointer to the caller's rows, which handOver() reads; they must live until then,
        // or until the next update() or clear().
        waiting_ = Waiting{&rows, std::move(companies)};
        return;
    }
    if (companies.empty() || rows.empty()) {
        apply(std::vector<QStringList>(rows.size()));
        return;
    }
    if (rows.size() <= inlineLimit) {
        const CompanyMatcher matcher(std::move(companies));
        std::vector<QStringList> marks(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            marks[i] = matchStory(matcher, rows[i].Label, rows[i].Title, rows[i].Summary);
        apply(std::move(marks));
        return;
    }
    // The old marks belong to other rows by number, so blanks stand in until the match is done.
    apply(std::vector<QStringList>(rows.size()));
    matching_ = true;
    auto pending = std::make_shared<Pending>(Pending{generation, &rows, std::move(companies), {}});
    pending->texts.reserve(rows.size());
    copySome(std::move(pending));
}

// The number of texts copied so far is also the place to go on from: 4500 rows take passes of
// 2000, 2000 and 500, the first within update() itself.
void WatchMarks::copySome(std::shared_ptr<Pending> pending) {
    // Must come before `rows` is followed, because after a newer update() or clear() the vector
    // may be gone.
    if (pending->generation != generation_) return;
    const std::vector<Story>& rows = *pending->rows;
    const std::size_t end = std::min(rows.size(), pending->texts.size() + copySlice);
    for (std::size_t i = pending->texts.size(); i < end; ++i)
        pending->texts.push_back({rows[i].Label, rows[i].Title, rows[i].Summary});
    if (end < rows.size()) {
        QTimer::singleShot(0, this, [this, pending] { copySome(pending); });
        return;
    }
    // From here on the task works on the copies only, so the rows are free to change.
    pending->rows = nullptr;
    QObject* context = this;
    startTask([this, context, pending](std::stop_token stop) {
        const CompanyMatcher matcher(std::move(pending->companies));
        auto marks = std::make_shared<std::vector<QStringList>>(pending->texts.size());
        for (std::size_t i = 0; i < pending->texts.size(); ++i) {
            // Quitting does not wait for the rest.
            if (i % 256 == 0 && stop.stop_requested()) return;
            const StoryTexts& t = pending->texts[i];
            (*marks)[i] = matchStory(matcher, t[0], t[1], t[2]);
        }
        uiDoFor(context, [this, generation = pending->generation, marks] {
            // Checked again, since the rows may have been replaced or cleared while the task ran.
            if (generation != generation_) return;
            matching_ = false;
            apply(std::move(*marks));
        });
    });
}

// Sends no marksChanged(), and leaves what expect() announced in force for the next update().
void WatchMarks::clear() {
    ++generation_;
    matching_ = false;
    waiting_.reset();
    marks_.clear();
}

void WatchMarks::apply(std::vector<QStringList> marks) {
    // Counted before the old marks are replaced: the signal is sent if there were marks before or
    // are now, so going from blank to blank stays silent.
    const bool had = markedRows() > 0;
    marks_ = std::move(marks);
    if (had || markedRows() > 0) emit marksChanged();
}

// A row outside the list, as every row is after clear(), has no marks.
QStringList WatchMarks::marksFor(int row) const {
    if (row < 0 || std::size_t(row) >= marks_.size()) return {};
    return marks_[std::size_t(row)];
}

int WatchMarks::markedRows() const {
    return int(std::count_if(marks_.begin(), marks_.end(),
                             [](const QStringList& m) { return !m.isEmpty(); }));
}

} // namespace vellmore::app
