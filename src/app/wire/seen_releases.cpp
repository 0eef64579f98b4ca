/*
 * Each call to expect overtakes the callbacks handed out before it: after two calls, the first
 * callback finds the count at 2 instead of 1 and does nothing.
 */
#include "wire/seen_releases.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace vellmore::app {

SeenReleases::SeenReleases(Found found, QObject* parent)
    : QObject(parent), found_(std::move(found)) {}

std::function<void(store::FeedSaved)> SeenReleases::expect(bool refresh) {
    const std::uint64_t generation = ++generation_;
    // The callback may outlive this object, so it holds a guarded pointer.
    QPointer<SeenReleases> self(this);
    return [self, generation, refresh](store::FeedSaved saved) {
        if (!self || generation != self->generation_) return;
        self->found_(saved.firstLoad ? std::vector<std::int64_t>{} : saved.newIds, refresh);
        emit self->answered();
    };
}

} // namespace vellmore::app
