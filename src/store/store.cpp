#include "store/store.h"

#include "store/schema.h"
#include "store/sqlite.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unordered_set>

namespace vellmore::store {

namespace fs = std::filesystem;
using sql::Db;
using sql::SqlError;
using sql::Stmt;
using sql::Transaction;

namespace {

std::int64_t toMs(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

TimePoint fromMs(std::int64_t ms) {
    return TimePoint(
        std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(ms)));
}

void printLine(const std::string& line) {
    std::fprintf(stderr, "vellmore: %s\n", line.c_str());
}

bool isDamage(int code) {
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// The file or its folder can no longer be written: the store goes on without saving.
bool isLostStorage(int code) {
    return code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_READONLY ||
           code == SQLITE_CANTOPEN || code == SQLITE_PERM || code == SQLITE_NOMEM ||
           code == SQLITE_NOLFS;
}

bool isBusy(int code) {
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// Escapes LIKE's wildcards and the escape character itself, for "ESCAPE '\'".
std::string likeContaining(std::string_view text) {
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// The newest load of each server, market and language: its stories are never pruned.
constexpr const char* protectedLoads = R"sql(
protected(id) AS (
  SELECT id FROM (
    SELECT id, row_number() OVER (PARTITION BY server, market, lang ORDER BY at DESC, id DESC) AS rn
    FROM loads)
  WHERE rn = 1)
)sql";

// About what one story takes, in bytes, from its texts.
constexpr const char* storyBytes =
    "(64 + length(CAST(s.title AS BLOB)) + length(CAST(s.label AS BLOB)) + "
    "length(CAST(s.summary AS BLOB)) + length(CAST(s.publisher AS BLOB)) + "
    "length(CAST(s.when_text AS BLOB)) + length(CAST(s.body AS BLOB)) + "
    "length(CAST(s.full_body AS BLOB)))";

constexpr const char* storyColumns = "s.id, s.title, s.label, s.summary, s.publisher, s.when_text, "
                                     "CASE WHEN s.full_body <> '' THEN s.full_body ELSE s.body END";

Story readStory(const Stmt& stmt) {
    Story story;
    story.ID = stmt.integer(0);
    story.Title = stmt.text(1);
    story.Label = stmt.text(2);
    story.Summary = stmt.text(3);
    story.Publisher = stmt.text(4);
    story.When = stmt.text(5);
    story.Body = stmt.text(6);
    return story;
}

} // namespace

struct Store::Impl {
    Options options;
    OpenResult openResult;
    std::atomic<bool> available{false};
    std::atomic<bool> saidUnavailable{false};
    mutable std::mutex reasonMutex;
    std::string reason; // why unavailable, guarded by reasonMutex

    // Used by the writer thread only (and by open before the thread starts).
    Db writer;
    TimePoint lastPrune{};
    bool pruned = false;

    mutable std::mutex readMutex;
    mutable Db reader;

    std::mutex queueMutex;
    std::condition_variable_any queueReady;
    std::deque<std::function<void()>> queue;
    // Last member: stopped and joined first, while everything it uses still exists.
    std::jthread thread;

    TimePoint now() const {
        return options.clock ? options.clock() : std::chrono::system_clock::now();
    }

    void setUpConnection(Db& db) {
        sqlite3_busy_timeout(db.handle(), static_cast<int>(options.busyTimeout.count()));
        db.exec("PRAGMA foreign_keys = ON");
    }

    // Opens both connections and brings the schema up to date. Throws SqlError.
    void attach() {
        const std::string file = options.path.string();
        Db db = Db::open(file);
        setUpConnection(db);
        if (sqlite3_db_readonly(db.handle(), "main") == 1) {
            throw SqlError(SQLITE_READONLY, "the file is read-only");
        }
        if (options.fileLimitBytes > 0) {
            // An integer of our own options, not outside input.
            const std::int64_t pages =
                std::max<std::int64_t>(1, options.fileLimitBytes / db.queryInt("PRAGMA page_size"));
            db.exec(("PRAGMA max_page_count = " + std::to_string(pages)).c_str());
        }
        // Reads the header: a file that is no database fails here.
        const std::int64_t version = db.queryInt("PRAGMA user_version");
        if (version > schemaVersion) {
            throw SqlError(SQLITE_NOTADB,
                           "has a newer format (version " + std::to_string(version) + ")");
        }
        // Someone else's database is left exactly as it is (and moved aside).
        if (version == 0 && db.queryInt("SELECT count(*) FROM sqlite_master") > 0) {
            throw SqlError(SQLITE_NOTADB, "holds another program's tables");
        }
        if (version == 0) {
            // Takes effect only before the first table; an emptied file needs a VACUUM for it.
            db.exec("PRAGMA auto_vacuum = INCREMENTAL");
            if (db.queryInt("PRAGMA auto_vacuum") != 2) db.exec("VACUUM");
        }
        if (db.queryText("PRAGMA journal_mode = WAL") != "wal") {
            throw SqlError(SQLITE_CANTOPEN, "cannot keep a write-ahead log there");
        }
        db.exec("PRAGMA synchronous = NORMAL");
        migrate(db);

        Db readDb = Db::open(file);
        setUpConnection(readDb);
        readDb.exec("PRAGMA query_only = ON");
        writer = std::move(db);
        std::lock_guard lock(readMutex);
        reader = std::move(readDb);
    }

    void detach() {
        writer.close();
        std::lock_guard lock(readMutex);
        reader.close();
    }

    void becomeUnavailable(const std::string& why) {
        available = false;
        {
            std::lock_guard lock(reasonMutex);
            if (reason.empty()) reason = why;
        }
        if (!saidUnavailable.exchange(true)) {
            printLine("store " + options.path.string() + " unavailable (" + why +
                      "); going on without it");
        }
    }

    // Opens the file; a damaged, foreign or newer file is moved aside once and a new one made.
    void openFiles() {
        if (options.path.empty()) {
            openResult.reason = "no data folder (neither XDG_DATA_HOME nor HOME is set)";
            becomeUnavailable(openResult.reason);
            return;
        }
        std::error_code ec;
        if (options.path.has_parent_path()) fs::create_directories(options.path.parent_path(), ec);
        if (ec) {
            openResult.reason =
                "cannot make " + options.path.parent_path().string() + ": " + ec.message();
            becomeUnavailable(openResult.reason);
            return;
        }
        try {
            attach();
            available = true;
            return;
        } catch (const SqlError& e) {
            detach();
            if (!isDamage(e.code())) {
                openResult.reason = e.what();
                becomeUnavailable(openResult.reason);
                return;
            }
            const fs::path moved = replaceDamaged(e.what());
            if (moved.empty()) {
                openResult.reason = "damaged (" + std::string(e.what()) + ") and cannot be moved";
                return;
            }
            openResult.movedAside = moved;
        } catch (const std::exception& e) {
            detach();
            openResult.reason = e.what();
            becomeUnavailable(openResult.reason);
            return;
        }
        try {
            attach();
            available = true;
        } catch (const std::exception& e) {
            detach();
            openResult.reason = e.what();
            becomeUnavailable(openResult.reason);
        }
    }

    // Moves the file aside with one line on stderr. Returns where it went; empty (and the store
    // unavailable) when it cannot be moved.
    fs::path replaceDamaged(const std::string& what) {
        const fs::path moved = moveAside(options.path);
        if (moved.empty()) {
            becomeUnavailable("damaged (" + what + ") and cannot be moved aside");
            return moved;
        }
        const bool ownWords = what.rfind("has ", 0) == 0 || what.rfind("holds ", 0) == 0;
        printLine("store " + options.path.string() + " " +
                  (ownWords ? what : "is damaged (" + what + ")") + "; moved to " + moved.string() +
                  ", starting a new store");
        return moved;
    }

    // Runs one write on the writer connection, with its error handling. False when it did not
    // happen.
    bool write(const std::function<void(Db&)>& body) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!available) return false;
            try {
                body(writer);
                return true;
            } catch (const SqlError& e) {
                if (isBusy(e.code())) continue;
                if (isDamage(e.code())) {
                    available = false;
                    detach();
                    if (replaceDamaged(e.what()).empty()) return false;
                    try {
                        attach();
                        available = true;
                    } catch (const std::exception& again) {
                        detach();
                        becomeUnavailable(again.what());
                        return false;
                    }
                    continue;
                }
                if (isLostStorage(e.code())) {
                    becomeUnavailable(e.what());
                } else {
                    printLine("store " + options.path.string() + ": a change was not saved (" +
                              e.what() + ")");
                }
                return false;
            } catch (const std::exception& e) {
                becomeUnavailable(e.what());
                return false;
            }
        }
        printLine("store " + options.path.string() + " stayed busy; one change was not saved");
        return false;
    }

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

    void enqueue(std::function<void()> job) {
        {
            std::lock_guard lock(queueMutex);
            queue.push_back(std::move(job));
        }
        queueReady.notify_one();
    }

    void run(std::stop_token stop) {
        std::unique_lock lock(queueMutex);
        for (;;) {
            queueReady.wait(lock, stop, [&] { return !queue.empty(); });
            if (queue.empty()) return; // stopped with nothing left to do
            auto job = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            try {
                job();
            } catch (const std::exception& e) {
                printLine(std::string("store: a callback failed: ") + e.what());
            } catch (...) {
                printLine("store: a callback failed");
            }
            lock.lock();
        }
    }

    std::int64_t usedBytes(Db& db) {
        return (db.queryInt("PRAGMA page_count") - db.queryInt("PRAGMA freelist_count")) *
               db.queryInt("PRAGMA page_size");
    }

    void prune(Db& db, TimePoint now) {
        const std::int64_t cutoff = toMs(now - options.maxAge);
        {
            Transaction t(db);
            Stmt(db, (std::string("WITH ") + protectedLoads +
                      "DELETE FROM loads WHERE at < ?1 AND id NOT IN protected")
                         .c_str())
                .bind(1, cutoff)
                .run();
            Stmt(db, "DELETE FROM stories WHERE seen_at < ?1 AND NOT EXISTS (SELECT 1 FROM "
                     "load_items li WHERE li.server = stories.server AND li.story_id = stories.id)")
                .bind(1, cutoff)
                .run();
            Stmt(db, "DELETE FROM seen WHERE at < ?1").bind(1, cutoff).run();
            Stmt(db, "DELETE FROM reads WHERE at < ?1 AND NOT EXISTS (SELECT 1 FROM stories s "
                     "WHERE s.server = reads.server AND s.id = reads.story_id)")
                .bind(1, cutoff)
                .run();
            t.commit();
        }
        db.exec("PRAGMA incremental_vacuum");

        // Past the cap: the stories seen longest ago go, with the loads of their time, until
        // the data is 90 % of the cap.
        for (int round = 0; round < 20; ++round) {
            const std::int64_t used = usedBytes(db);
            if (used <= options.sizeCapBytes) break;
            // Story texts are most of the file; page and index overhead scale with them.
            const double share = static_cast<double>(used - options.sizeCapBytes / 10 * 9) /
                                 static_cast<double>(used);
            Transaction t(db);
            const auto excess = static_cast<std::int64_t>(
                share * static_cast<double>(db.queryInt(
                            (std::string("SELECT sum") + storyBytes + " FROM stories s").c_str())));
            Stmt candidates(db, (std::string("WITH ") + protectedLoads + "SELECT s.seen_at, " +
                                 storyBytes +
                                 " FROM stories s WHERE NOT EXISTS (SELECT 1 FROM load_items li "
                                 "WHERE li.server = s.server AND li.story_id = s.id "
                                 "AND li.load_id IN protected) ORDER BY s.seen_at, s.id")
                                    .c_str());
            std::int64_t freed = 0;
            std::optional<std::int64_t> until;
            while (freed < excess && candidates.step()) {
                until = candidates.integer(0);
                freed += candidates.integer(1);
            }
            if (!until) break; // nothing left that may go
            Stmt(db, (std::string("WITH ") + protectedLoads +
                      "DELETE FROM loads WHERE at <= ?1 AND id NOT IN protected")
                         .c_str())
                .bind(1, *until)
                .run();
            Stmt(db, "DELETE FROM stories WHERE seen_at <= ?1 AND NOT EXISTS (SELECT 1 FROM "
                     "load_items li WHERE li.server = stories.server AND li.story_id = stories.id)")
                .bind(1, *until)
                .run();
            t.commit();
            db.exec("PRAGMA incremental_vacuum");
        }
    }

    void pruneIfDue(bool force) {
        const TimePoint t = now();
        if (!force && pruned && t - lastPrune < options.pruneInterval) return;
        if (write([&](Db& db) { prune(db, t); })) {
            lastPrune = t;
            pruned = true;
        }
    }
};

Store::Store(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Store> Store::open(Options options) {
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    impl->openFiles();
    Impl* raw = impl.get();
    impl->thread = std::jthread([raw](std::stop_token stop) { raw->run(stop); });
    std::unique_ptr<Store> store(new Store(std::move(impl)));
    raw->enqueue([raw] { raw->pruneIfDue(true); });
    return store;
}

Store::~Store() {
    // Jobs still queued run first; they may call this object's reads.
    impl_->thread.request_stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

const OpenResult& Store::openResult() const {
    return impl_->openResult;
}

bool Store::available() const {
    return impl_->available;
}

TimePoint Store::now() const {
    return impl_->now();
}

// ---- writes ----

void Store::saveFeed(std::string server, std::string market, std::string lang,
                     std::vector<Story> stories, TimePoint at,
                     std::function<void(FeedSaved)> done) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), market = std::move(market),
                   lang = std::move(lang), stories = std::move(stories), at,
                   done = std::move(done)] {
        FeedSaved result;
        const bool saved = impl->write([&](Db& db) {
            result = {};
            const std::int64_t ms = toMs(at);
            Transaction t(db);
            result.firstLoad =
                !Stmt(db, "SELECT 1 FROM loads WHERE server = ?1 AND market = ?2 AND lang = ?3")
                     .bind(1, server)
                     .bind(2, market)
                     .bind(3, lang)
                     .step();
            Stmt seenBefore(db, "SELECT 1 FROM seen WHERE server = ?1 AND market = ?2 AND "
                                "lang = ?3 AND story_id = ?4");
            std::unordered_set<std::int64_t> counted;
            for (const Story& s : stories) {
                seenBefore.reset();
                seenBefore.bind(1, server).bind(2, market).bind(3, lang).bind(4, s.ID);
                if (!seenBefore.step() && counted.insert(s.ID).second) {
                    result.newIds.push_back(s.ID);
                }
            }
            Stmt upsert(db, R"sql(
INSERT INTO stories(server, id, title, label, summary, publisher, when_text, body, seen_at)
VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
ON CONFLICT(server, id) DO UPDATE SET
  title = excluded.title, label = excluded.label, summary = excluded.summary,
  publisher = excluded.publisher, when_text = excluded.when_text,
  body = CASE WHEN excluded.body <> '' THEN excluded.body ELSE stories.body END,
  seen_at = max(stories.seen_at, excluded.seen_at))sql");
            for (const Story& s : stories) {
                upsert.reset();
                upsert.bind(1, server).bind(2, s.ID).bind(3, s.Title).bind(4, s.Label);
                upsert.bind(5, s.Summary).bind(6, s.Publisher).bind(7, s.When).bind(8, s.Body);
                upsert.bind(9, ms).run();
            }
            Stmt(db, "INSERT INTO loads(server, market, lang, at) VALUES(?1, ?2, ?3, ?4)")
                .bind(1, server)
                .bind(2, market)
                .bind(3, lang)
                .bind(4, ms)
                .run();
            const std::int64_t loadId = db.lastInsertId();
            Stmt item(db, "INSERT INTO load_items(load_id, pos, server, story_id) "
                          "VALUES(?1, ?2, ?3, ?4)");
            Stmt seen(db, "INSERT INTO seen(server, market, lang, story_id, at) "
                          "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT DO UPDATE SET "
                          "at = max(seen.at, excluded.at)");
            std::int64_t pos = 0;
            for (const Story& s : stories) {
                item.reset();
                item.bind(1, loadId).bind(2, pos++).bind(3, server).bind(4, s.ID).run();
                seen.reset();
                seen.bind(1, server).bind(2, market).bind(3, lang).bind(4, s.ID).bind(5, ms).run();
            }
            t.commit();
        });
        if (!saved) result = {};
        if (done) done(std::move(result));
        if (saved) impl->pruneIfDue(false);
    });
}

void Store::saveStory(std::string server, Story story, TimePoint at) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), story = std::move(story), at] {
        impl->write([&](Db& db) {
            Stmt(db, R"sql(
INSERT INTO stories(server, id, title, label, summary, publisher, when_text, body, full_body,
                    seen_at)
VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, '', ?8, ?9)
ON CONFLICT(server, id) DO UPDATE SET
  title = excluded.title, label = excluded.label, summary = excluded.summary,
  publisher = excluded.publisher, when_text = excluded.when_text,
  full_body = CASE WHEN excluded.full_body <> '' THEN excluded.full_body
                   ELSE stories.full_body END,
  seen_at = max(stories.seen_at, excluded.seen_at))sql")
                .bind(1, server)
                .bind(2, story.ID)
                .bind(3, story.Title)
                .bind(4, story.Label)
                .bind(5, story.Summary)
                .bind(6, story.Publisher)
                .bind(7, story.When)
                .bind(8, story.Body)
                .bind(9, toMs(at))
                .run();
        });
    });
}

void Store::setBody(std::string server, std::int64_t id, std::string body) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), id, body = std::move(body)] {
        impl->write([&](Db& db) {
            Stmt(db, "UPDATE stories SET full_body = ?3 WHERE server = ?1 AND id = ?2")
                .bind(1, server)
                .bind(2, id)
                .bind(3, body)
                .run();
        });
    });
}

void Store::markRead(std::string server, std::vector<std::int64_t> ids, TimePoint at) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), ids = std::move(ids), at] {
        impl->write([&](Db& db) {
            Transaction t(db);
            Stmt mark(db, "INSERT INTO reads(server, story_id, at) VALUES(?1, ?2, ?3) "
                          "ON CONFLICT DO NOTHING");
            for (std::int64_t id : ids) {
                mark.reset();
                mark.bind(1, server).bind(2, id).bind(3, toMs(at)).run();
            }
            t.commit();
        });
    });
}

void Store::saveAnswer(Answer answer, std::function<void(std::int64_t)> done) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, answer = std::move(answer), done = std::move(done)] {
        std::int64_t id = 0;
        impl->write([&](Db& db) {
            Stmt(db, "INSERT INTO answers(server, question, lang, at, text, outcome) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
                .bind(1, answer.server)
                .bind(2, answer.question)
                .bind(3, answer.lang)
                .bind(4, toMs(answer.at))
                .bind(5, answer.text)
                .bind(6, static_cast<std::int64_t>(answer.outcome))
                .run();
            id = db.lastInsertId();
        });
        if (done) done(id);
    });
}

void Store::deleteAnswer(std::int64_t id) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, id] {
        impl->write(
            [&](Db& db) { Stmt(db, "DELETE FROM answers WHERE id = ?1").bind(1, id).run(); });
    });
}

void Store::deleteAllAnswers() {
    Impl* impl = impl_.get();
    impl->enqueue([impl] { impl->write([](Db& db) { db.exec("DELETE FROM answers"); }); });
}

void Store::watch(std::string server, std::string symbol) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), symbol = std::move(symbol)] {
        impl->write([&](Db& db) {
            Stmt(db, "INSERT INTO watchlist(server, symbol, pos) VALUES(?1, ?2, "
                     "(SELECT coalesce(max(pos), -1) + 1 FROM watchlist WHERE server = ?1)) "
                     "ON CONFLICT DO NOTHING")
                .bind(1, server)
                .bind(2, symbol)
                .run();
        });
    });
}

void Store::unwatch(std::string server, std::string symbol) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), symbol = std::move(symbol)] {
        impl->write([&](Db& db) {
            Stmt(db, "DELETE FROM watchlist WHERE server = ?1 AND symbol = ?2")
                .bind(1, server)
                .bind(2, symbol)
                .run();
        });
    });
}

void Store::setWatchOrder(std::string server, std::vector<std::string> symbols) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), symbols = std::move(symbols)] {
        impl->write([&](Db& db) {
            Transaction t(db);
            std::vector<std::string> current;
            {
                Stmt list(db, "SELECT symbol FROM watchlist WHERE server = ?1 ORDER BY pos");
                list.bind(1, server);
                while (list.step())
                    current.push_back(list.text(0));
            }
            std::vector<std::string> order;
            for (const std::string& s : symbols) {
                if (std::find(current.begin(), current.end(), s) != current.end() &&
                    std::find(order.begin(), order.end(), s) == order.end()) {
                    order.push_back(s);
                }
            }
            for (const std::string& s : current) {
                if (std::find(order.begin(), order.end(), s) == order.end()) order.push_back(s);
            }
            Stmt place(db, "UPDATE watchlist SET pos = ?3 WHERE server = ?1 AND symbol = ?2");
            for (std::size_t i = 0; i < order.size(); ++i) {
                place.reset();
                place.bind(1, server).bind(2, order[i]).bind(3, static_cast<std::int64_t>(i)).run();
            }
            t.commit();
        });
    });
}

void Store::saveQuote(std::string server, std::string symbol, Company quote, TimePoint at) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), symbol = std::move(symbol),
                   quote = std::move(quote), at] {
        impl->write([&](Db& db) {
            Transaction t(db);
            Stmt(db, "UPDATE watchlist SET name = ?3, price = ?4, currency = ?5, change = ?6, "
                     "change_pct = ?7, fetched_at = ?8, last_error = '', error_at = NULL "
                     "WHERE server = ?1 AND symbol = ?2")
                .bind(1, server)
                .bind(2, symbol)
                .bind(3, quote.Name)
                .bind(4, quote.Price)
                .bind(5, quote.Currency)
                .bind(6, quote.Change)
                .bind(7, quote.ChangePct)
                .bind(8, toMs(at))
                .run();
            if (db.changes() == 0) return; // not watched: rolled back, nothing kept
            Stmt(db, "INSERT INTO prices(server, symbol, price, at) VALUES(?1, ?2, ?3, ?4)")
                .bind(1, server)
                .bind(2, symbol)
                .bind(3, quote.Price)
                .bind(4, toMs(at))
                .run();
            Stmt(db, "DELETE FROM prices WHERE server = ?1 AND symbol = ?2 AND id NOT IN "
                     "(SELECT id FROM prices WHERE server = ?1 AND symbol = ?2 "
                     "ORDER BY at DESC, id DESC LIMIT ?3)")
                .bind(1, server)
                .bind(2, symbol)
                .bind(3, std::int64_t{pricePointsPerSymbol})
                .run();
            t.commit();
        });
    });
}

void Store::saveQuoteError(std::string server, std::string symbol, std::string error,
                           TimePoint at) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), symbol = std::move(symbol),
                   error = std::move(error), at] {
        impl->write([&](Db& db) {
            Stmt(db, "UPDATE watchlist SET last_error = ?3, error_at = ?4 "
                     "WHERE server = ?1 AND symbol = ?2")
                .bind(1, server)
                .bind(2, symbol)
                .bind(3, error)
                .bind(4, toMs(at))
                .run();
        });
    });
}

void Store::forgetEverything(std::function<void()> done) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, done = std::move(done)] {
        impl->write([](Db& db) {
            {
                Transaction t(db);
                for (const char* statement :
                     {"DELETE FROM load_items", "DELETE FROM loads", "DELETE FROM reads",
                      "DELETE FROM seen", "DELETE FROM stories", "DELETE FROM prices",
                      "DELETE FROM watchlist", "DELETE FROM answers"}) {
                    db.exec(statement);
                }
                t.commit();
            }
            // Compacting needs every other connection to be between transactions; when another
            // one is busy, the emptied pages are still handed back as free ones.
            try {
                db.exec("VACUUM");
            } catch (const SqlError& e) {
                if (!isBusy(e.code())) throw;
                db.exec("PRAGMA incremental_vacuum");
            }
            sqlite3_exec(db.handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        });
        if (done) done();
    });
}

void Store::pruneNow() {
    Impl* impl = impl_.get();
    impl->enqueue([impl] { impl->pruneIfDue(true); });
}

void Store::readAsync(std::function<void(const Store&)> job) {
    impl_->enqueue([this, job = std::move(job)] { job(*this); });
}

void Store::flush() {
    std::promise<void> ran;
    std::future<void> ranFuture = ran.get_future();
    impl_->enqueue([&ran] { ran.set_value(); });
    ranFuture.wait();
}

// ---- reads ----

std::optional<TimePoint> Store::latestWireTime(std::string_view server, std::string_view market,
                                               std::string_view lang) const {
    return impl_->read<std::optional<TimePoint>>([&](Db& db) -> std::optional<TimePoint> {
        Stmt stmt(db, "SELECT at FROM loads WHERE server = ?1 AND market = ?2 AND lang = ?3 "
                      "ORDER BY at DESC, id DESC LIMIT 1");
        stmt.bind(1, server).bind(2, market).bind(3, lang);
        if (!stmt.step()) return std::nullopt;
        return fromMs(stmt.integer(0));
    });
}

std::optional<SavedWire> Store::latestWire(std::string_view server, std::string_view market,
                                           std::string_view lang) const {
    return impl_->read<std::optional<SavedWire>>([&](Db& db) -> std::optional<SavedWire> {
        Transaction t(db, Transaction::Read); // one snapshot for both queries
        Stmt load(db, "SELECT id, at FROM loads WHERE server = ?1 AND market = ?2 AND lang = ?3 "
                      "ORDER BY at DESC, id DESC LIMIT 1");
        load.bind(1, server).bind(2, market).bind(3, lang);
        if (!load.step()) return std::nullopt;
        SavedWire wire;
        wire.at = fromMs(load.integer(1));
        Stmt items(db, (std::string("SELECT ") + storyColumns +
                        " FROM load_items li JOIN stories s ON s.server = li.server AND "
                        "s.id = li.story_id WHERE li.load_id = ?1 ORDER BY li.pos")
                           .c_str());
        items.bind(1, load.integer(0));
        while (items.step())
            wire.stories.push_back(readStory(items));
        return wire;
    });
}

std::optional<Story> Store::story(std::string_view server, std::int64_t id) const {
    return impl_->read<std::optional<Story>>([&](Db& db) -> std::optional<Story> {
        Stmt stmt(db, (std::string("SELECT ") + storyColumns +
                       " FROM stories s WHERE s.server = ?1 AND s.id = ?2")
                          .c_str());
        stmt.bind(1, server).bind(2, id);
        if (!stmt.step()) return std::nullopt;
        return readStory(stmt);
    });
}

std::vector<std::int64_t> Store::readIds(std::string_view server,
                                         const std::vector<std::int64_t>& ids) const {
    return impl_->read<std::vector<std::int64_t>>([&](Db& db) {
        std::vector<std::int64_t> read;
        if (ids.size() <= 64) {
            Stmt one(db, "SELECT 1 FROM reads WHERE server = ?1 AND story_id = ?2");
            for (std::int64_t id : ids) {
                one.reset();
                one.bind(1, server).bind(2, id);
                if (one.step()) read.push_back(id);
            }
            return read;
        }
        std::unordered_set<std::int64_t> all;
        Stmt every(db, "SELECT story_id FROM reads WHERE server = ?1");
        every.bind(1, server);
        while (every.step())
            all.insert(every.integer(0));
        for (std::int64_t id : ids) {
            if (all.contains(id)) read.push_back(id);
        }
        return read;
    });
}

namespace {

constexpr const char* answerColumns = "id, server, question, lang, at, text, outcome";

Answer readAnswer(const Stmt& stmt) {
    Answer a;
    a.id = stmt.integer(0);
    a.server = stmt.text(1);
    a.question = stmt.text(2);
    a.lang = stmt.text(3);
    a.at = fromMs(stmt.integer(4));
    a.text = stmt.text(5);
    a.outcome = static_cast<AnswerOutcome>(std::clamp<std::int64_t>(stmt.integer(6), 0, 3));
    return a;
}

} // namespace

std::vector<Answer> Store::answers(const AnswerQuery& query) const {
    return impl_->read<std::vector<Answer>>([&](Db& db) {
        Stmt stmt(db, (std::string("SELECT ") + answerColumns +
                       " FROM answers WHERE (?1 = '' OR server = ?1) AND (?2 = '' OR "
                       "question LIKE ?3 ESCAPE '\\' OR text LIKE ?3 ESCAPE '\\') "
                       "ORDER BY at DESC, id DESC LIMIT ?4")
                          .c_str());
        stmt.bind(1, query.server)
            .bind(2, query.contains)
            .bind(3, likeContaining(query.contains))
            .bind(4, query.limit > 0 ? query.limit : std::int64_t{-1});
        std::vector<Answer> list;
        while (stmt.step())
            list.push_back(readAnswer(stmt));
        return list;
    });
}

std::optional<Answer> Store::answer(std::int64_t id) const {
    return impl_->read<std::optional<Answer>>([&](Db& db) -> std::optional<Answer> {
        Stmt stmt(db,
                  (std::string("SELECT ") + answerColumns + " FROM answers WHERE id = ?1").c_str());
        stmt.bind(1, id);
        if (!stmt.step()) return std::nullopt;
        return readAnswer(stmt);
    });
}

std::vector<WatchedQuote> Store::watchlist(std::string_view server) const {
    return impl_->read<std::vector<WatchedQuote>>([&](Db& db) {
        Stmt stmt(db, "SELECT symbol, name, price, currency, change, change_pct, fetched_at, "
                      "last_error, error_at FROM watchlist WHERE server = ?1 ORDER BY pos");
        stmt.bind(1, server);
        std::vector<WatchedQuote> list;
        while (stmt.step()) {
            WatchedQuote q;
            q.symbol = stmt.text(0);
            q.name = stmt.text(1);
            q.price = stmt.text(2);
            q.currency = stmt.text(3);
            q.change = stmt.text(4);
            q.changePct = stmt.text(5);
            if (!stmt.isNull(6)) q.fetchedAt = fromMs(stmt.integer(6));
            q.lastError = stmt.text(7);
            if (!stmt.isNull(8)) q.errorAt = fromMs(stmt.integer(8));
            list.push_back(std::move(q));
        }
        return list;
    });
}

std::vector<PricePoint> Store::priceHistory(std::string_view server,
                                            std::string_view symbol) const {
    return impl_->read<std::vector<PricePoint>>([&](Db& db) {
        Stmt stmt(db, "SELECT price, at FROM prices WHERE server = ?1 AND symbol = ?2 "
                      "ORDER BY at, id");
        stmt.bind(1, server).bind(2, symbol);
        std::vector<PricePoint> list;
        while (stmt.step())
            list.push_back({stmt.text(0), fromMs(stmt.integer(1))});
        return list;
    });
}

StoreInfo Store::info() const {
    StoreInfo info;
    info.path = impl_->options.path;
    info.available = impl_->available;
    {
        std::lock_guard lock(impl_->reasonMutex);
        info.reason = impl_->reason;
    }
    std::error_code ec;
    for (const char* suffix : {"", "-wal"}) {
        fs::path file = info.path;
        file += suffix;
        const auto size = fs::file_size(file, ec);
        if (!ec) info.sizeBytes += static_cast<std::int64_t>(size);
    }
    return info;
}

} // namespace vellmore::store
