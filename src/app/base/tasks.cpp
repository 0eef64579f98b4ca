/*
 * Runs each background function on its own thread and keeps the threads in one mutex-guarded set
 * until they are joined. A task marks itself done as its last step; the next start clears such
 * tasks away, and stopAll ends the rest.
 */
#include "base/tasks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace vellmore::app {

namespace {

struct Task {
    std::jthread thread;
    std::atomic<bool> done{false};
};

class TaskSet {
  public:
    void start(std::function<void(std::stop_token)> f) {
        auto task = std::make_unique<Task>();
        Task* raw = task.get();
        std::lock_guard lock(mutex_);
        reapFinished();
        raw->thread = std::jthread([raw, f = std::move(f)](std::stop_token stop) {
            f(stop);
            raw->done = true;
        });
        tasks_.push_back(std::move(task));
    }

    void stopAll() {
        std::list<std::unique_ptr<Task>> running;
        {
            std::lock_guard lock(mutex_);
            // Taken out under the lock but joined without it, so a task that calls startTask while
            // it winds down does not deadlock.
            running.swap(tasks_);
        }
        for (auto& t : running)
            t->thread.request_stop();
        running.clear(); // jthread joins on destruction
    }

  private:
    void reapFinished() {
        // Destroying a Task joins its thread. Once done is set its function has returned, so the
        // join is brief although the lock is held.
        tasks_.remove_if([](const std::unique_ptr<Task>& t) { return t->done.load(); });
    }

    std::mutex mutex_;
    std::list<std::unique_ptr<Task>> tasks_;
};

TaskSet& taskSet() {
    static TaskSet set;
    return set;
}

} // namespace

void startTask(std::function<void(std::stop_token)> f) {
    taskSet().start(std::move(f));
}

void stopAllTasks() {
    taskSet().stopAll();
}

bool sleepFor(std::stop_token stop, std::chrono::nanoseconds duration) {
    using clock = std::chrono::steady_clock;
    // Wait in bounded steps: a deadline of now + 292 years would overflow the clock.
    constexpr auto step = std::chrono::hours(1);
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    auto left = duration;
    while (left > std::chrono::nanoseconds::zero()) {
        const auto chunk = std::min<std::chrono::nanoseconds>(left, step);
        const auto start = clock::now();
        if (cv.wait_for(lock, stop, chunk, [] { return false; }) || stop.stop_requested())
            return false;
        // Ninety minutes are waited as 60 and then 30. At least the whole chunk is deducted, and a
        // longer wait counts in full, so oversleeping does not add up.
        left -= std::max<std::chrono::nanoseconds>(clock::now() - start, chunk);
    }
    return !stop.stop_requested();
}

} // namespace vellmore::app
