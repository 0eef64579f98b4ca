// Driving the event loop from a benchmark's main: waiting for a state, or letting the window
// settle for a while, with every event handled as it comes.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace vellmore::bench {

// Runs the event loop until `ready` holds or `timeoutMs` pass; false on time-out.
inline bool spinUntil(const std::function<bool()>& ready, int timeoutMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop for `ms`.
inline void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace vellmore::bench
