// Fetches the quotes of watched symbols: at most four `Quote` calls at a time, each in a
// background task of its own (through startTask, as the Company tab's Load does), with the
// outcome handed to the UI thread. Nothing waits on the UI thread. A symbol already waiting or
// being fetched for the same server is not asked for twice; the others queue in order.
//
// UI thread only; outcomes are delivered on it, in the order they complete. Outcomes that arrive
// after the refresher is gone are dropped.
#pragma once

#include "client/client.h"
#include "company/watchlist_model.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vellmore::app {

struct QuoteOutcome {
    std::string base; // the Base of the client that asked
    QString symbol;   // as asked
    Company quote;    // when ok
    QString error;    // when not ok
    bool ok = false;
    WallTime at; // when it arrived, by the refresher's clock
};

class QuoteRefresher final : public QObject {
    Q_OBJECT

  public:
    static constexpr int maxInFlight = 4;

    explicit QuoteRefresher(WallClock clock = {}, QObject* parent = nullptr);

    // Outcomes are stamped by `clock` from now on (empty: the system clock).
    void setClock(WallClock clock) { clock_ = std::move(clock); }

    // Queues every symbol with `client`.
    void refresh(std::shared_ptr<const Client> client, const QStringList& symbols);
    // Forgets what is still queued (a server change); calls under way finish and are reported.
    void dropQueued();

    int inFlight() const { return inFlight_; }
    int queued() const { return int(queue_.size()); }
    bool busy() const { return inFlight_ > 0 || !queue_.empty(); }

  signals:
    void quoteDone(const vellmore::app::QuoteOutcome& outcome);
    // The last call under way ended with nothing queued.
    void idle();

  private:
    struct Job {
        std::shared_ptr<const Client> client;
        QString symbol;
    };
    bool pending(const std::string& base, const QString& symbol) const;
    void startNext();

    WallClock clock_;
    std::deque<Job> queue_;
    std::vector<Job> running_;
    int inFlight_ = 0;
};

} // namespace vellmore::app
