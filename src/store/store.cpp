// The store's lifecycle: opening and recovering the file, the writer's queue, pruning, and the
// calls that span every domain (forgetting everything, flushing, the store's size).
#include "store/store.h"

#include "store/schema.h"
#include "store/sqlite.h"
#include "store/store_impl.h"

#include <algorithm>
#include <future>

namespace vellmore::store {

namespace fs = std::filesystem;
using sql::Db;
using sql::SqlError;
using sql::Stmt;
using sql::Transaction;

namespace {

#ifdef _WIN32
constexpr const char* noDataFolder =
    "no data folder (Windows names no local application data folder)";
#else
constexpr const char* noDataFolder = "no data folder (neither XDG_DATA_HOME nor HOME is set)";
#endif

// Codes here are primary ones, as SqlError::code() gives them. NOTADB also comes from
// prepareSchema, for another program's file or a newer version, so those are moved aside just like
// a corrupt file.
bool isDamage(int code) {
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// The file or its folder can no longer be written: the store goes on without saving.
bool isLostStorage(int code) {
    // Extended codes arrive reduced to their low byte: SQLITE_IOERR_WRITE, 778, is 10 after the
    // mask and so matches SQLITE_IOERR.
    return code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_READONLY ||
           code == SQLITE_CANTOPEN || code == SQLITE_PERM || code == SQLITE_NOMEM ||
           code == SQLITE_NOLFS;
}

// Passing states: write() tries again after these, while the other groups end the attempt or
// replace the file.
bool isBusy(int code) {
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// The newest load of each server, market and language: its stories are never pruned.
// A seen row of a story that is not kept (for "DELETE FROM seen WHERE ...").
constexpr const char* notKept =
    "NOT EXISTS (SELECT 1 FROM stories s WHERE s.server = seen.server AND s.id = seen.story_id "
    "AND s.kept_at IS NOT NULL)";

// The full-text index made anew from the stories table.
constexpr const char* reindexStories = R"sql(
INSERT INTO story_search(story_search) VALUES('delete-all');
INSERT INTO story_search(rowid, title, label, summary, text)
  SELECT rowid, title, label, summary, CASE WHEN full_body <> '' THEN full_body ELSE body END
  FROM stories;
)sql";

// The body of a WITH clause; users put "WITH " before it and test "id NOT IN protected". Of two
// loads of one key with the same time the higher id wins: loads 7 and 9, both at 100, leave 9
// protected.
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

} // namespace

// These settings belong to a connection and not to the file, so attach() applies them to the
// writer and the reader alike. Without foreign_keys, deleting a load would leave its load_items
// behind, as SQLite would ignore the cascade.
void Store::Impl::setUpConnection(Db& db) {
    sqlite3_busy_timeout(db.handle(), static_cast<int>(options.busyTimeout.count()));
    db.exec("PRAGMA foreign_keys = ON");
    // An integer of our own options, not outside input; negative: a size in KiB.
    db.exec(
        ("PRAGMA cache_size = -" + std::to_string(std::max<std::int64_t>(1, options.pageCacheKiB)))
            .c_str());
}

// Builds both connections in local objects and hands them to the members last, so an exception on
// the way closes them and leaves no half-made pair. The order matters: the file is recognised as
// the store before its journal mode is changed, so another program's database is refused untouched
// by that.
void Store::Impl::attach() {
    const std::string file = pathText(options.path);
    keepPrivate(options.path);
    Db db = Db::open(file);
    setUpConnection(db);
    if (sqlite3_db_readonly(db.handle(), "main") == 1) {
        throw SqlError(SQLITE_READONLY, "the file is read-only");
    }
    if (options.fileLimitBytes > 0) {
        // An integer of our own options, not outside input.
        const std::int64_t pages =
            std::max<std::int64_t>(1, options.fileLimitBytes / db.queryInt("PRAGMA page_size"));
        // The limit is in pages, rounded down and at least one: 1,000,000 bytes with pages of 4096
        // give 244. Growing past it fails with SQLITE_FULL, which write() treats as lost storage.
        db.exec(("PRAGMA max_page_count = " + std::to_string(pages)).c_str());
    }
    // Only a file that was empty is given incremental vacuum before its first table: on an
    // existing database the pragma would change it, and it may be another program's.
    std::error_code ec;
    if (fs::file_size(options.path, ec) == 0 && !ec) db.exec("PRAGMA auto_vacuum = INCREMENTAL");
    const bool made = prepareSchema(db, options.betweenRecognitionReads);
    if (made && db.queryInt("PRAGMA auto_vacuum") != 2) {
        // A database emptied of its tables: only a VACUUM gives it incremental vacuum.
        db.exec("PRAGMA auto_vacuum = INCREMENTAL");
        // Cannot run inside a transaction; prepareSchema has committed its own by now.
        db.exec("VACUUM");
    }
    // Only a store of ours gets here: its log is ours to switch.
    if (db.queryText("PRAGMA journal_mode = WAL") != "wal") {
        throw SqlError(SQLITE_CANTOPEN, "cannot keep a write-ahead log there");
    }
    db.exec("PRAGMA synchronous = NORMAL");

    // Opened only now, when the tables exist and the log is on, so that reads can go on beside a
    // write. query_only makes an accidental change through this connection fail.
    Db readDb = Db::open(file);
    setUpConnection(readDb);
    readDb.exec("PRAGMA query_only = ON");
    writer = std::move(db);
    // The lock covers the swap of the reader only, which other threads may be using; the writer is
    // not guarded by it.
    std::lock_guard lock(readMutex);
    reader = std::move(readDb);
}

// Both connections must be closed before the file is moved aside: an open one would go on using
// the moved file, and Windows may refuse the rename. Calling it with nothing open does no harm.
void Store::Impl::detach() {
    writer.close();
    std::lock_guard lock(readMutex);
    reader.close();
}

// Keeps the first reason, which later failures don't replace, and prints one line at most however
// often it is called.
void Store::Impl::becomeUnavailable(const std::string& why) {
    available = false;
    {
        std::lock_guard lock(reasonMutex);
        if (reason.empty()) reason = why;
    }
    if (!saidUnavailable.exchange(true)) {
        printLine("store " + pathText(options.path) + " unavailable (" + why +
                  "); going on without it");
    }
}

// Tries attach() at most twice. Damage on the first try moves the file aside and starts a new one;
// any failure of the second try is final, so a folder where no store can be made does not lead to
// endless moving. Failures end up in openResult and are not thrown as exceptions.
void Store::Impl::openFiles() {
    if (options.path.empty()) {
        openResult.reason = noDataFolder;
        becomeUnavailable(openResult.reason);
        return;
    }
    std::error_code ec;
    if (options.path.has_parent_path()) {
        fs::create_directories(options.path.parent_path(), ec);
        // The store's own folder is the user's alone; the folders above it are not ours.
        if (!ec) fs::permissions(options.path.parent_path(), fs::perms::owner_all, ec);
        ec.clear();
    }
    if (ec) {
        openResult.reason =
            "cannot make " + pathText(options.path.parent_path()) + ": " + ec.message();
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
        // replaceDamaged has already marked the store unavailable and printed the line, so only
        // the result is filled in here.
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

// Needs the connections closed first. Returns where the file went, or an empty path when it could
// not be moved, in which case the store is already marked unavailable.
fs::path Store::Impl::replaceDamaged(const std::string& what) {
    const fs::path moved = moveAside(options.path);
    if (moved.empty()) {
        becomeUnavailable("damaged (" + what + ") and cannot be moved aside");
        return moved;
    }
    // The refusals worded in schema.cpp start with these verbs and read on from the file's name,
    // as in "store X has a newer format (version 4)". Other texts, such as "its tables are
    // missing", are put in brackets after "is damaged".
    const bool ownWords = what.rfind("has ", 0) == 0 || what.rfind("holds ", 0) == 0 ||
                          what.rfind("belongs ", 0) == 0;
    printLine("store " + pathText(options.path) + " " +
              (ownWords ? what : "is damaged (" + what + ")") + "; moved to " + pathText(moved) +
              ", starting a new store");
    return moved;
}

// Runs the body on the writer connection, up to three times. Each attempt starts the body from its
// beginning, so it must bear repeating and keep its changes in transactions, which roll back as
// the exception leaves. True means that the body ran to its end.
bool Store::Impl::write(const std::function<void(Db&)>& body) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!available) return false;
        try {
            body(writer);
            return true;
        } catch (const SqlError& e) {
            // The connection's busy timeout has normally been waited out already, so there is no
            // further pause here.
            if (isBusy(e.code())) continue;
            if (isDamage(e.code())) {
                // Cleared before the connections close, and set again only once a new store is
                // attached. The body then runs again on that new, empty store.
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
                // Other errors, a broken constraint for example, cost only this change; the store
                // stays in use.
                printLine("store " + pathText(options.path) + ": a change was not saved (" +
                          e.what() + ")");
            }
            return false;
        } catch (const std::exception& e) {
            becomeUnavailable(e.what());
            return false;
        }
    }
    printLine("store " + pathText(options.path) + " stayed busy; one change was not saved");
    return false;
}

// Jobs run one at a time in the order queued. They run on an unavailable store too, where write()
// returns false at once, so callbacks waiting on a job still come.
void Store::Impl::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(queueMutex);
        queue.push_back(std::move(job));
    }
    queueReady.notify_one();
}

void Store::Impl::run(std::stop_token stop) {
    std::unique_lock lock(queueMutex);
    for (;;) {
        // Also wakes on a stop request, but a queue with jobs left keeps the loop going, so
        // everything queued runs before the thread ends.
        queueReady.wait(lock, stop, [&] { return !queue.empty(); });
        if (queue.empty()) return; // stopped with nothing left to do
        auto job = std::move(queue.front());
        queue.pop_front();
        // The job runs without the lock, so it may enqueue others and does not hold up callers.
        lock.unlock();
        try {
            // An exception leaving the thread's function would end the whole program, so it stops
            // here and the next job goes on.
            job();
        } catch (const std::exception& e) {
            printLine(std::string("store: a callback failed: ") + e.what());
        } catch (...) {
            printLine("store: a callback failed");
        }
        lock.lock();
    }
}

// Works in two stages: first by age, then by size if the store is still past its cap. Loads go
// before stories, because load_items refers to stories without a cascade and a story still listed
// by a load must stay. Kept stories and those of the protected loads survive both stages.
void Store::Impl::prune(Db& db, TimePoint now) {
    const std::int64_t cutoff = toMs(now - options.maxAge);
    {
        Transaction t(db);
        Stmt(db, (std::string("WITH ") + protectedLoads +
                  "DELETE FROM loads WHERE at < ?1 AND id NOT IN protected")
                     .c_str())
            .bind(1, cutoff)
            .run();
        Stmt(db, "DELETE FROM stories WHERE seen_at < ?1 AND kept_at IS NULL AND NOT EXISTS "
                 "(SELECT 1 FROM load_items li WHERE li.server = stories.server AND "
                 "li.story_id = stories.id)")
            .bind(1, cutoff)
            .run();
        Stmt(db, (std::string("DELETE FROM seen WHERE at < ?1 AND ") + notKept).c_str())
            .bind(1, cutoff)
            .run();
        // Comes after the stories are deleted, since a read mark goes only once its story is gone.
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
        // Measured anew each round, because the share below is an estimate and one round may free
        // too little.
        if (used <= options.sizeCapBytes) break;
        // Story texts are most of the file; page and index overhead scale with them.
        const double share =
            static_cast<double>(used - options.sizeCapBytes / 10 * 9) / static_cast<double>(used);
        Transaction t(db);
        // With 200 MB used and a cap of 100 MB the target is 90 MB, so the share is 110/200 =
        // 0.55; 160 MB of story texts then give an excess of 88 MB. An empty table sums to NULL,
        // read as 0, and the loop below picks nothing.
        const auto excess = static_cast<std::int64_t>(
            share * static_cast<double>(db.queryInt(
                        (std::string("SELECT sum") + storyBytes + " FROM stories s").c_str())));
        Stmt candidates(db,
                        (std::string("WITH ") + protectedLoads + "SELECT s.seen_at, " + storyBytes +
                         " FROM stories s WHERE s.kept_at IS NULL AND NOT EXISTS (SELECT 1 "
                         "FROM load_items li "
                         "WHERE li.server = s.server AND li.story_id = s.id "
                         "AND li.load_id IN protected) ORDER BY s.seen_at, s.id")
                            .c_str());
        std::int64_t freed = 0;
        std::optional<std::int64_t> until;
        // Walks from the story seen longest ago and remembers the time of the last one needed.
        // That time, not the list of stories, is what the deletes below use.
        while (freed < excess && candidates.step()) {
            until = candidates.integer(0);
            freed += candidates.integer(1);
        }
        // Leaving here rolls back a transaction that has changed nothing.
        if (!until) break; // nothing left that may go
        Stmt(db, (std::string("WITH ") + protectedLoads +
                  "DELETE FROM loads WHERE at <= ?1 AND id NOT IN protected")
                     .c_str())
            .bind(1, *until)
            .run();
        // The cut is by time, so stories sharing the last one's seen_at go as well, even if the
        // walk had not reached them. Those still listed by a remaining load stay.
        Stmt(db, "DELETE FROM stories WHERE seen_at <= ?1 AND kept_at IS NULL AND NOT EXISTS "
                 "(SELECT 1 FROM load_items li WHERE li.server = stories.server AND "
                 "li.story_id = stories.id)")
            .bind(1, *until)
            .run();
        t.commit();
        db.exec("PRAGMA incremental_vacuum");
    }
}

// Without force it does nothing until pruneInterval has passed since the last success. A failed
// prune leaves lastPrune as it was, so the next call tries again.
void Store::Impl::pruneIfDue(bool force) {
    const TimePoint t = now();
    if (!force && pruned && t - lastPrune < options.pruneInterval) return;
    if (write([&](Db& db) { prune(db, t); })) {
        lastPrune = t;
        pruned = true;
    }
}

Store::Store(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The files are opened on the caller's thread before the writer's thread starts, so openResult is
// complete on return. A store is returned even when it is unavailable. The first prune is queued,
// so opening does not wait for it.
std::unique_ptr<Store> Store::open(Options options) {
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    impl->openFiles();
    // Stays valid when the unique_ptr is moved into the Store, as the Impl itself does not move.
    Impl* raw = impl.get();
    impl->thread = std::jthread([raw](std::stop_token stop) { raw->run(stop); });
    std::unique_ptr<Store> store(new Store(std::move(impl)));
    raw->enqueue([raw] { raw->pruneIfDue(true); });
    return store;
}

Store::~Store() {
    // Jobs still queued run first; they may call this object's reads.
    impl_->thread.request_stop();
    // Joined while impl_ is still whole, since the remaining jobs use it. A job must not destroy
    // the store, as the thread would then be joining itself.
    if (impl_->thread.joinable()) impl_->thread.join();
}

// Describes the opening only; a file that fails or is replaced later does not change it, and
// info() has the current state.
const OpenResult& Store::openResult() const {
    return impl_->openResult;
}

bool Store::available() const {
    return impl_->available;
}

TimePoint Store::now() const {
    return impl_->now();
}

void Store::forgetEverything(std::function<void()> done) {
    forgetEverything(ForgetKeeps::Nothing, std::move(done));
}

// Queued behind earlier changes, so those are erased too, while changes queued afterwards stay.
// The done callback runs on the writer's thread once the job is over, whether or not the write
// succeeded.
void Store::forgetEverything(ForgetKeeps keeps, std::function<void()> done) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, keeps, done = std::move(done)] {
        impl->write([keeps](Db& db) {
            const bool keepKept = keeps == ForgetKeeps::KeptStories;
            {
                Transaction t(db);
                // Loads and their items go before the stories they refer to, as the foreign key
                // would otherwise refuse the delete.
                for (const char* statement :
                     {"DELETE FROM load_items", "DELETE FROM loads", "DELETE FROM reads"}) {
                    db.exec(statement);
                }
                db.exec(keepKept ? (std::string("DELETE FROM seen WHERE ") + notKept).c_str()
                                 : "DELETE FROM seen");
                db.exec(keepKept ? "DELETE FROM stories WHERE kept_at IS NULL"
                                 : "DELETE FROM stories");
                for (const char* statement : {"DELETE FROM prices", "DELETE FROM price_alerts",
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
                // Other errors go on to write(), which decides between a new file, giving up and a
                // printed line.
                if (!isBusy(e.code())) throw;
                db.exec("PRAGMA incremental_vacuum");
            }
            // VACUUM may give the stories that stayed other rowids: their index is made anew.
            if (keepKept) {
                // When no story is kept, the delete trigger has already taken each one out of the
                // index.
                Transaction t(db);
                db.exec(reindexStories);
                t.commit();
            }
            // Empties the log, where erased texts could still stand. Called directly so that a
            // failure is ignored: the deletes are already committed.
            sqlite3_exec(db.handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        });
        // The copies moved aside hold old stories and answers too.
        for (const fs::path& copy : setAsideCopies(impl->options.path)) {
            std::error_code ec;
            for (const char* suffix : {"", "-wal", "-shm"}) {
                fs::path file = copy;
                file += suffix;
                // A file that does not exist is no error to remove, so a copy without a log prints
                // nothing.
                fs::remove(file, ec);
                if (ec) printLine("cannot remove " + pathText(file) + ": " + ec.message());
            }
        }
        if (done) done();
    });
}

void Store::pruneNow() {
    Impl* impl = impl_.get();
    impl->enqueue([impl] { impl->pruneIfDue(true); });
}

// The job runs on the writer's thread after what was queued before it, so it sees those changes; a
// long one delays later writes.
void Store::readAsync(std::function<void(const Store&)> job) {
    impl_->enqueue([this, job = std::move(job)] { job(*this); });
}

// Returns once everything queued before it has run. Calling it from a job would wait for ever,
// since its own marker could not run until that job ended.
void Store::flush() {
    std::promise<void> ran;
    std::future<void> ranFuture = ran.get_future();
    impl_->enqueue([&ran] { ran.set_value(); });
    ranFuture.wait();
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
    // Recent changes may still be in the log alone, so its size counts: 40 MB and a log of 8 MB
    // give 48 MB. A file that cannot be measured adds nothing.
    for (const char* suffix : {"", "-wal"}) {
        fs::path file = info.path;
        file += suffix;
        const auto size = fs::file_size(file, ec);
        if (!ec) info.sizeBytes += static_cast<std::int64_t>(size);
    }
    if (!info.path.empty()) info.setAside = setAsideCopies(info.path);
    return info;
}

} // namespace vellmore::store
