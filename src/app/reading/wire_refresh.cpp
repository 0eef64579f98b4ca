/*
 * Counts the loads under way and runs a one-shot timer only between them. loadStarted stops the
 * timer, and the loadFinished that brings the count to zero arms it again. When the timer fires,
 * the refresher marks itself refreshing, announces it and calls reload, whose own reports carry
 * the cycle on.
 */
#include "reading/wire_refresh.h"

#include <QTimer>

#include <utility>

namespace vellmore::app {

namespace {

class EventLoopTimer final : public RefreshTimer {
  public:
    EventLoopTimer() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::VeryCoarseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (fire_) fire_();
        });
    }
    void arm(std::chrono::milliseconds after, std::function<void()> fire) override {
        fire_ = std::move(fire);
        timer_.start(after);
    }
    void disarm() override { timer_.stop(); }

  private:
    QTimer timer_;
    std::function<void()> fire_;
};

} // namespace

std::unique_ptr<RefreshTimer> eventLoopRefreshTimer() {
    return std::make_unique<EventLoopTimer>();
}

WireRefresher::WireRefresher(std::function<void()> reload, std::unique_ptr<RefreshTimer> timer,
                             QObject* parent)
    : QObject(parent), reload_(std::move(reload)), timer_(std::move(timer)) {}

WireRefresher::~WireRefresher() {
    timer_->disarm();
}

void WireRefresher::setTimer(std::unique_ptr<RefreshTimer> timer) {
    timer_->disarm();
    timer_ = std::move(timer);
    arm();
}

void WireRefresher::setInterval(int minutes) {
    // Zero or less means off. Set during a load, the new interval waits for loadFinished to arm
    // it.
    minutes_ = minutes > 0 ? minutes : 0;
    arm();
}

void WireRefresher::loadStarted() {
    ++inFlight_;
    // A load under way: the period starts again when it ends.
    timer_->disarm();
}

void WireRefresher::loadFinished() {
    if (inFlight_ > 0) --inFlight_;
    // With two loads overlapping, the first end takes the count from 2 to 1 and stops here; the
    // second reaches 0 and starts the period.
    if (inFlight_ > 0) return;
    refreshing_ = false;
    arm();
}

void WireRefresher::arm() {
    timer_->disarm();
    if (minutes_ == 0 || inFlight_ > 0) return;
    timer_->arm(std::chrono::minutes(minutes_), [this] { fire(); });
}

void WireRefresher::fire() {
    if (minutes_ == 0 || inFlight_ > 0) return;
    refreshing_ = true;
    emit refreshStarting();
    reload_();
    // A reload that started no load leaves nothing to wait for.
    if (inFlight_ == 0) {
        refreshing_ = false;
        arm();
    }
}

} // namespace vellmore::app
