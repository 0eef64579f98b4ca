/*
 * Moves each job from the queue to the running list, then to a background task, and back to the UI
 * thread as an outcome. The queue, the running list and the counter are touched on the UI thread
 * only, which is why they need no lock. Each finished call starts the next queued one.
 */
#include "company/quote_refresher.h"

#include "base/tasks.h"
#include "base/ui_do.h"

#include <algorithm>

namespace vellmore::app {

QuoteRefresher::QuoteRefresher(WallClock clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)) {}

// Compares the server's Base, not the client object, so a new client for the same server does not
// ask twice.
bool QuoteRefresher::pending(const std::string& base, const QString& symbol) const {
    auto same = [&](const Job& j) { return j.client->Base == base && j.symbol == symbol; };
    return std::any_of(queue_.begin(), queue_.end(), same) ||
           std::any_of(running_.begin(), running_.end(), same);
}

void QuoteRefresher::refresh(std::shared_ptr<const Client> client, const QStringList& symbols) {
    if (!client) return;
    for (const QString& symbol : symbols)
        if (!pending(client->Base, symbol)) queue_.push_back({client, symbol});
    startNext();
}

void QuoteRefresher::dropQueued() {
    queue_.clear();
}

void QuoteRefresher::startNext() {
    while (inFlight_ < maxInFlight && !queue_.empty()) {
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Kept while the call runs so that pending() still finds it after it has left the queue.
        running_.push_back(job);
        ++inFlight_;
        QObject* context = this;
        const std::string symbol = job.symbol.toStdString();
        startTask([this, context, job, symbol](std::stop_token stop) {
            Result<Company> result = job.client->Quote(stop, symbol);
            uiDoFor(context, [this, job, result = std::move(result)] {
                --inFlight_;
                const auto it = std::find_if(running_.begin(), running_.end(), [&](const Job& j) {
                    return j.client == job.client && j.symbol == job.symbol;
                });
                if (it != running_.end()) running_.erase(it);
                QuoteOutcome outcome;
                outcome.base = job.client->Base;
                outcome.symbol = job.symbol;
                outcome.ok = result.ok();
                if (outcome.ok)
                    outcome.quote = result.value;
                else
                    outcome.error = QString::fromStdString(*result.error);
                // Stamped on the UI thread, so the time includes any wait for the event loop.
                outcome.at = clock_ ? clock_() : std::chrono::system_clock::now();
                startNext();
                emit quoteDone(outcome);
                // Asked after quoteDone, since a listener may have queued more symbols by then.
                if (!busy()) emit idle();
            });
        });
    }
}

} // namespace vellmore::app
