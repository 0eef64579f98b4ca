// The watched companies each story of the feed names (CompanyMatcher), kept beside the feed
// by row. A feed of up to inlineLimit rows is matched at once on the UI thread (well under a
// millisecond per hundred rows); a larger one in a background task whose result comes back to
// the UI thread, so no feed stalls the UI: the texts the task needs are copied on the UI thread
// a slice at a time between events. Until the result is in, rows carry no marks. A result for a
// feed or a watchlist that has been replaced since is dropped.
//
// UI thread only.
#pragma once

#include "client/client.h"
#include "company/company_matcher.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace vellmore::app {

class WatchMarks final : public QObject {
    Q_OBJECT

  public:
    static constexpr std::size_t inlineLimit = 1000;

    explicit WatchMarks(QObject* parent = nullptr);
    ~WatchMarks() override;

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
    void copySome(std::shared_ptr<Pending> pending);
    void apply(std::vector<QStringList> marks);

    std::vector<QStringList> marks_;
    std::uint64_t generation_ = 0;
    bool matching_ = false;
};

} // namespace vellmore::app
