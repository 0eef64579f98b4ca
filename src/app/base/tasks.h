// Background tasks. Each runs on its own thread and receives a stop token, which it passes to
// every client call so that a stop request ends the call promptly.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace vellmore::app {

// Starts f on a new thread and registers it. May be called from any thread.
void startTask(std::function<void(std::stop_token)> f);

// Requests every running task to stop and waits for all of them to end. The program calls it
// once its event loop has returned, before any widget is destroyed, so no task outlives the
// widgets its results are meant for.
void stopAllTasks();

// Blocks the calling task for `duration` or until a stop is requested, whichever comes first.
// Any duration up to the 64-bit nanosecond limit works. Returns false when stopped.
bool sleepFor(std::stop_token stop, std::chrono::nanoseconds duration);

} // namespace vellmore::app
