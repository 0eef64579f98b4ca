// The store's private half: its state (Store::Impl) and the helpers its units share. Included
// only by the store's own .cpp files: the lifecycle, queue, recovery and pruning (store.cpp) and
// one file per domain (store_wire.cpp, store_answers.cpp, store_watchlist.cpp).
#pragma once

#include "store/sqlite.h"
#include "store/store.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace vellmore::store {

inline std::int64_t toMs(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

inline TimePoint fromMs(std::int64_t ms) {
    return TimePoint(
        std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(ms)));
}

struct Store::Impl {
    Options options;
    OpenResult openResult;
    std::atomic<bool> available{false};
    std::atomic<bool> saidUnavailable{false};
    mutable std::mutex reasonMutex;
    std::string reason; // why unavailable, guarded by reasonMutex

    // Used by the writer thread only (and by open before the thread starts).
    sql::Db writer;
    TimePoint lastPrune{};
    bool pruned = false;

    mutable std::mutex readMutex;
    mutable sql::Db reader;

    std::mutex queueMutex;
    std::condition_variable_any queueReady;
    std::deque<std::function<void()>> queue;
    // Last member: stopped and joined first, while everything it uses still exists.
    std::jthread thread;

    TimePoint now() const {
        return options.clock ? options.clock() : std::chrono::system_clock::now();
    }

    void setUpConnection(sql::Db& db);

    // Opens both connections and brings the schema up to date. Throws SqlError.
    void attach();

    void detach();

    void becomeUnavailable(const std::string& why);

    // Opens the file; a damaged, foreign or newer file is moved aside once and a new one made.
    void openFiles();

    // Moves the file aside with one line on stderr. Returns where it went; empty (and the store
    // unavailable) when it cannot be moved.
    std::filesystem::path replaceDamaged(const std::string& what);

    // Runs one write on the writer connection, with its error handling. False when it did not
    // happen.
    bool write(const std::function<void(sql::Db&)>& body);

    // A read on the reader connection; nothing when the store has none or the read fails.
    template <class T, class F> T read(F&& body) const {
        std::lock_guard lock(readMutex);
        if (!reader.isOpen()) return T{};
        try {
            return body(reader);
        } catch (const std::exception&) {
            return T{};
        }
    }

    void enqueue(std::function<void()> job);

    void run(std::stop_token stop);

    std::int64_t usedBytes(sql::Db& db) {
        return (db.queryInt("PRAGMA page_count") - db.queryInt("PRAGMA freelist_count")) *
               db.queryInt("PRAGMA page_size");
    }

    void prune(sql::Db& db, TimePoint now);

    void pruneIfDue(bool force);
};

} // namespace vellmore::store
