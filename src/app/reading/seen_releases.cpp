/*
 * Makes callbacks for saved feeds and lets just the newest one report, so an answer overtaken by a
 * later expect is dropped.
 */
#include "reading/seen_releases.h"

#include "reading/reading.h"

#include <QPointer>

#include <vector>

namespace vellmore::app {

SeenReleases::SeenReleases(vellmoreUI& ui, QObject* parent) : QObject(parent), ui_(ui) {}

std::function<void(store::FeedSaved)> SeenReleases::expect(bool refresh) {
    const std::uint64_t generation = ++generation_;
    QPointer<SeenReleases> self(this);
    return [self, generation, refresh](store::FeedSaved saved) {
        if (!self || generation != self->generation_) return;
        // A first load passes no ids, so its stories are not reported as new.
        newReleasesFound(self->ui_, saved.firstLoad ? std::vector<std::int64_t>{} : saved.newIds,
                         refresh);
        emit self->answered();
    };
}

} // namespace vellmore::app
