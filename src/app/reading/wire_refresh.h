// Refreshing the wire on a timer: every chosen number of minutes the wire is loaded again for
// the market and language in force, as a reload by hand would, unless a load is already under
// way. The period runs from the end of the last load, whoever started it, so a load by hand
// also puts the next refresh off by a whole period. UI thread only.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace vellmore::app {

// A one-shot timer: fire runs once, `after` from the call to arm, unless disarmed or re-armed
// first. Tests give the refresher one they fire themselves.
class RefreshTimer {
  public:
    virtual ~RefreshTimer() = default;
    virtual void arm(std::chrono::milliseconds after, std::function<void()> fire) = 0;
    virtual void disarm() = 0;
};

// The event loop's timer, at a coarse precision (a second), which wakes the program no more
// than needed.
std::unique_ptr<RefreshTimer> eventLoopRefreshTimer();

class WireRefresher final : public QObject {
    Q_OBJECT

  public:
    // reload starts one load of the wire and reports it through loadStarted and loadFinished.
    WireRefresher(std::function<void()> reload, std::unique_ptr<RefreshTimer> timer,
                  QObject* parent = nullptr);
    ~WireRefresher() override;

    // Replaces the timer (tests give one they fire themselves); a period under way starts again.
    void setTimer(std::unique_ptr<RefreshTimer> timer);

    // 0 turns refreshing off; another number of minutes starts a new period now.
    void setInterval(int minutes);
    int interval() const { return minutes_; }

    // Every load of the wire, from the refresher or elsewhere, reports its start and its end.
    void loadStarted();
    void loadFinished();

    // True from the start of a refresh until its load ends.
    bool refreshing() const { return refreshing_; }
    int loadsInFlight() const { return inFlight_; }

  signals:
    // A refresh is about to call reload.
    void refreshStarting();

  private:
    void arm();
    void fire();

    std::function<void()> reload_;
    std::unique_ptr<RefreshTimer> timer_;
    int minutes_ = 0;
    int inFlight_ = 0;
    bool refreshing_ = false;
};

} // namespace vellmore::app
