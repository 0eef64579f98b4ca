// The watched companies each story of the feed names (CompanyMatcher), kept beside the feed
// by row. A feed of up to inlineLimit rows is matched at once on the UI thread (well under a
// millisecond per hundred rows); a larger one in a background task whose result comes back to
// the UI thread, so no feed stalls the UI. Until that result is in, rows carry no marks. A
// result for a feed or a watchlist that has been replaced since is dropped.
//
// UI thread only.
#pragma once

#include "client/client.h"
#include "screens/company_matcher.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace vellmore::app {

class StoryMarks final : public QObject {
    Q_OBJECT

  public:
    static constexpr std::size_t inlineLimit = 1000;

    explicit StoryMarks(QObject* parent = nullptr);

    // Matches `rows` (the feed as shown) against `companies` (the watchlist).
    void update(const std::vector<Story>& rows, std::vector<WatchedCompany> companies);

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
    void apply(std::vector<QStringList> marks);

    std::vector<QStringList> marks_;
    std::uint64_t generation_ = 0;
    bool matching_ = false;
};

} // namespace vellmore::app
