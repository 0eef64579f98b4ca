// The UI thread's pulse for benchmarks: a 1-ms timer whose longest gap since the last reset is
// the longest the thread was kept from its event loop, in wall time and in the thread's own
// CPU time (a gap in wall time alone may be other processes taking the core on a busy machine).
#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

namespace vellmore::bench {

// Nanoseconds on one monotonic clock shared by a benchmark's parts.
inline qint64 nowNs() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed();
}

// CPU time of the calling thread.
inline qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Notes the end of the first paint of a widget after arm(): the paint runs inside one repaint
// pass, and a zero timer started from it fires once that pass is over. The UI thread's CPU time
// at that moment is noted beside it.
class PaintWatch final : public QObject {
  public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    void arm() {
        armed_ = true;
        done_ = 0;
    }
    qint64 done() const { return done_; }
    qint64 doneCpu() const { return doneCpu_; }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (armed_ && event->type() == QEvent::Paint) {
            armed_ = false;
            QTimer::singleShot(0, this, [this] {
                doneCpu_ = threadCpuNs();
                done_ = nowNs();
            });
        }
        return false;
    }

  private:
    bool armed_ = false;
    qint64 done_ = 0;
    qint64 doneCpu_ = 0;
};

class Heartbeat final : public QObject {
  public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 t = nowNs();
            const qint64 cpu = threadCpuNs();
            longest_ = std::max(longest_, t - last_);
            longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
            if (t - last_ > 50'000'000 || cpu - lastCpu_ > 20'000'000) long_.push_back({last_, t});
            lastCpu_ = cpu;
            last_ = t;
        });
        timer_.start();
    }
    void reset() {
        last_ = nowNs();
        longest_ = 0;
        lastCpu_ = threadCpuNs();
        longestCpu_ = 0;
        long_.clear();
    }
    // Stalls over 50 ms (or over 20 ms of UI-thread CPU) since the last reset, as (start, end)
    // in nanoseconds.
    const std::vector<std::pair<qint64, qint64>>& longStalls() const { return long_; }
    double longestMs() const { return double(std::max(longest_, nowNs() - last_)) / 1e6; }
    // The most UI-thread CPU time spent between two heartbeats.
    double longestCpuMs() const { return double(longestCpu_) / 1e6; }

  private:
    QTimer timer_;
    qint64 last_ = nowNs();
    qint64 longest_ = 0;
    qint64 lastCpu_ = threadCpuNs();
    qint64 longestCpu_ = 0;
    std::vector<std::pair<qint64, qint64>> long_;
};

} // namespace vellmore::bench
