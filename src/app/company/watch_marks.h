// The watched companies each story of the feed names (CompanyMatcher), kept beside the feed
// by row. A feed load matches its stories where it reads them, off the UI thread (prepare),
// after it has handed the rows over, and then hands the marks over (expect before the rows,
// handOver after), so that the UI thread does no work per story for them and the rows do not
// wait for them. Otherwise (the watchlist changed, or rows that came another way) a feed of up to
// inlineLimit rows is matched at once on the UI thread (well under a millisecond per hundred
// rows); a larger one in a background task whose result comes back to the UI thread, so no feed
// stalls the UI: the texts the task needs are copied on the UI thread a slice at a time between
// events. Until the result is in, rows carry no marks. A result for a feed or a watchlist that
// has been replaced since is dropped.
//
// UI thread only, but prepare.
#pragma once

#include "client/client.h"
#include "company/company_matcher.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vellmore::app {

class WatchMarks final : public QObject {
    Q_OBJECT

  public:
    static constexpr std::size_t inlineLimit = 1000;

    explicit WatchMarks(QObject* parent = nullptr);
    ~WatchMarks() override;

    // The marks of a feed, matched where the feed was read.
    struct Prepared {
        std::vector<WatchedCompany> companies; // matched against these
        std::vector<std::int64_t> ids;         // the stories' ids, in feed order
        std::vector<QStringList> marks;        // by row
    };
    // Matches `rows` against `companies`; from any thread. Nothing when nothing is watched.
    static Prepared prepare(const std::vector<Story>& rows, std::vector<WatchedCompany> companies);
    // The rows about to come are being matched against `companies` where they were read: the
    // next update() for these companies waits for handOver instead of matching.
    void expect(std::vector<WatchedCompany> companies);
    // The marks expect() announced: applied when they are for the rows and companies of the
    // last update() (or of the next one, when they come first), else dropped.
    void handOver(Prepared prepared);

    // Matches `rows` (the feed as shown) against `companies` (the watchlist). `rows` must stay
    // as it is until the next update() or clear(): a large feed is read over several events.
    void update(const std::vector<Story>& rows, std::vector<WatchedCompany> companies);
    // Forgets every mark at once, without a signal, and drops a match under way: the feed is
    // about to be replaced.
    void clear();

    // The symbols row `row` names, in watchlist order; empty when none or not known yet.
    QStringList marksFor(int row) const;
    // Rows that name a watched company.
    int markedRows() const;
    // A background match is under way.
    bool matching() const { return matching_; }

  signals:
    // The marks of some or all rows changed.
    void marksChanged();

  private:
    struct Pending;
    struct Waiting {
        const std::vector<Story>* rows;
        std::vector<WatchedCompany> companies;
    };
    static bool fits(const Prepared& prepared, const std::vector<Story>& rows,
                     const std::vector<WatchedCompany>& companies);
    void copySome(std::shared_ptr<Pending> pending);
    void apply(std::vector<QStringList> marks);

    std::vector<QStringList> marks_;
    std::optional<std::vector<WatchedCompany>> expected_; // from expect()
    std::optional<Prepared> prepared_;                    // handed over before its update()
    std::optional<Waiting> waiting_;                      // an update() waiting for handOver
    std::uint64_t generation_ = 0;
    bool matching_ = false;
};

} // namespace vellmore::app
