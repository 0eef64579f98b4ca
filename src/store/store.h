// The local store: what this client keeps between runs in one SQLite file. Feed loads with
// their stories, fetched story bodies, read marks, the ids seen per market and language,
// Vavavud answers, and the watchlist with its quotes and price history. Free of Qt.
//
// Rows are keyed by the server they came from (serverKey of the base URL), so two servers
// never mix.
//
// Threads. Writes never run on the caller's thread: every write method only enqueues a job for
// the store's one writer thread and returns at once. Jobs run one at a time, in the order they
// were enqueued. Callbacks given to writes and to readAsync run on the writer thread; the UI
// posts their results to its own thread itself. Read methods run on the calling thread, from any
// thread, and see what the writer has committed (not jobs still queued); readAsync runs a job on
// the writer thread after every write enqueued before it, so it sees those writes.
//
// Errors are values: no method throws. An unavailable store (read-only folder, full disk, no
// data folder) answers reads with nothing and drops writes; it says why once, on stderr.
// A second store object or a second process on the same file shares it through SQLite's
// locking: writers wait for each other (busy time-out) and nothing is lost.
#pragma once

#include "client/client.h"
#include "store/story_search.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellmore::store {

using TimePoint = std::chrono::system_clock::time_point;
using Clock = std::function<TimePoint()>;

// The store's file name inside the data folder.
inline constexpr std::string_view storeFileName = "store.sqlite";
// The schema version this build writes (PRAGMA user_version).
inline constexpr int schemaVersion = 3;
// What marks a file as this program's store (PRAGMA application_id): "VLMR".
inline constexpr std::int32_t applicationId = 0x564C4D52;

// $XDG_DATA_HOME/app.vellmore.desktop/store.sqlite, or ~/.local/share/... when XDG_DATA_HOME
// is unset or not absolute. Empty when neither XDG_DATA_HOME nor HOME gives an absolute folder.
// On Windows, app.vellmore.desktop\store.sqlite in the user's local application data folder
// (%LOCALAPPDATA%: the store is a cache of this machine's reading, kept out of a roaming
// profile); empty when Windows names no such folder.
std::filesystem::path defaultStorePath();

// The path as UTF-8 text, for SQLite and for messages: on Windows, where paths are UTF-16,
// converted; elsewhere the bytes as they are.
std::string pathText(const std::filesystem::path& path);

// The key rows are filed under: the base URL trimmed, without "/" at the end, without the
// credentials before the host ("https://user:pw@host" -> "https://host"), with scheme and host
// in lower case. Path, port and query stay as they are.
std::string serverKey(std::string_view baseURL);

struct Options {
    // The database file; its folder is made when missing.
    std::filesystem::path path;
    // The store's notion of now: for pruning by age and its schedule. System clock when empty.
    Clock clock;
    // Stories last seen longer ago than this are pruned.
    std::chrono::hours maxAge{24 * 60};
    // Past this many bytes of data, the oldest stories are pruned until it is 90 % of it.
    std::int64_t sizeCapBytes = 50 * 1024 * 1024;
    // Pruning runs on open and after a feed save, at most once per this interval.
    std::chrono::minutes pruneInterval{10};
    // How long a write waits for another connection's write lock.
    std::chrono::milliseconds busyTimeout{10000};
    // Largest file the store lets SQLite grow to; a write beyond it fails as on a full disk.
    // 0 = no limit of its own.
    std::int64_t fileLimitBytes = 0;
    // What each of the store's two connections keeps of the file's pages in memory (SQLite's
    // page cache, 2 MiB by default), in KiB. A feed's save and the screens' reads touch far
    // fewer; past it, pages are read again from the file, which the system keeps cached.
    std::int64_t pageCacheKiB = 512;
    // Called while open looks at the file, between reading its header and its tables (for
    // tests of two starts at once). Empty: nothing.
    std::function<void()> betweenRecognitionReads;
};

// What open found.
struct OpenResult {
    bool available = false;
    // Why the store is unavailable ("" when available).
    std::string reason;
    // Where a damaged, foreign or newer file was moved (empty when nothing was moved).
    std::filesystem::path movedAside;
};

// A feed load as saved: when it arrived and its stories in the order of the feed. Each story's
// Body is its fetched full body when one was saved (saveStory, setBody), else the feed's.
struct SavedWire {
    TimePoint at;
    std::vector<Story> stories;
};

// What saveFeed found: the ids of this load that were in no earlier saved load of the same
// server, market and language, in feed order. firstLoad is true when there was no earlier load
// of that market and language (so every id is in newIds).
struct FeedSaved {
    std::vector<std::int64_t> newIds;
    bool firstLoad = false;
};

enum class AnswerOutcome { Finished = 0, CutOff = 1, Stopped = 2, Failed = 3 };

// One Vavavud answer as it ended. text is the answer as shown, citation lines included.
struct Answer {
    std::int64_t id = 0; // assigned by the store
    std::string server;  // serverKey
    std::string question;
    std::string lang;
    TimePoint at;
    std::string text;
    AnswerOutcome outcome = AnswerOutcome::Finished;

    bool operator==(const Answer&) const = default;
};

struct AnswerQuery {
    // Only answers from this server (a serverKey); every server when empty.
    std::string server;
    // Only answers whose question or text contains this, letter case ignored for ASCII;
    // every answer when empty. Matched literally: "%" and "_" are no wildcards.
    std::string contains;
    // At most this many, newest first; 0 = all.
    std::int64_t limit = 0;
};

// One watched symbol with its last good quote. The quote fields are texts as the server wrote
// them; fetchedAt is empty until a quote arrived. lastError is the text of the last failed fetch,
// empty once a fetch succeeds.
struct WatchedQuote {
    std::string symbol;
    std::string name;
    std::string price;
    std::string currency;
    std::string change;
    std::string changePct;
    std::optional<TimePoint> fetchedAt;
    std::string lastError;
    std::optional<TimePoint> errorAt;

    bool operator==(const WatchedQuote&) const = default;
};

// One recorded price, as the server wrote it.
struct PricePoint {
    std::string price;
    TimePoint at;

    bool operator==(const PricePoint&) const = default;
};

// The price alert of a watched symbol. kind 1: the change passes ±threshold percent; kind 2: the
// price crosses threshold. side: where the last quote stood against it, as the app numbers it
// (0 not known yet, 1 to 4).
struct WatchAlert {
    std::string symbol;
    int kind = 1;
    double threshold = 0;
    int side = 0;

    bool operator==(const WatchAlert&) const = default;
};

// Where the store is and how big.
struct StoreInfo {
    std::filesystem::path path;
    bool available = false;
    // Why it is unavailable ("" while available).
    std::string reason;
    // The database file and its write-ahead log together, in bytes.
    std::int64_t sizeBytes = 0;
    // The files moved aside beside it (see setAsideCopies).
    std::vector<std::filesystem::path> setAside;
};

// At most this many price points are kept per symbol; the oldest go first.
inline constexpr int pricePointsPerSymbol = 500;

class Store {
  public:
    // Opens (or makes) the store. Cheap enough for the UI thread after the first paint: a few
    // milliseconds, no scan of the data; pruning is queued for the writer. A file that is no
    // database, is damaged or has a newer schema is moved aside (see moveAside) and a new store
    // starts. Never fails: an unavailable store says why in openResult() and works as a store
    // that keeps nothing.
    static std::unique_ptr<Store> open(Options options);

    // Runs every job still queued, then ends the writer thread.
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const OpenResult& openResult() const;
    // False once the store is unavailable (at open, or after a full disk or lost folder).
    bool available() const;

    // ---- writes: enqueued, never blocking ----

    // A successful feed load: upserts every story (a story's body is replaced only by a non-empty
    // one), records the load with its ids in order and the ids as seen. done (may be empty) gets
    // the new ids; an unavailable store hands it an empty result.
    void saveFeed(std::string server, std::string market, std::string lang,
                  std::vector<Story> stories, TimePoint at,
                  std::function<void(FeedSaved)> done = {});
    // A fetched story: upserts the record, its body included when non-empty.
    void saveStory(std::string server, Story story, TimePoint at);
    // Sets the full body of a story already kept; nothing when the store has no such story.
    void setBody(std::string server, std::int64_t id, std::string body);
    // Marks stories read (a later mark of the same id keeps the first time).
    void markRead(std::string server, std::vector<std::int64_t> ids, TimePoint at);

    // Saves an answer; done (may be empty) gets its id (0 when it was not saved).
    void saveAnswer(Answer answer, std::function<void(std::int64_t id)> done = {});
    void deleteAnswer(std::int64_t id);
    void deleteAllAnswers();

    // Adds a symbol at the end of the server's watchlist; nothing when it is there already.
    void watch(std::string server, std::string symbol);
    void unwatch(std::string server, std::string symbol);
    // Puts the watchlist in this order. Listed symbols that are not watched are skipped; watched
    // symbols missing from the list keep their relative order after the listed ones.
    void setWatchOrder(std::string server, std::vector<std::string> symbols);
    // A quote fetched for a watched symbol: its fields become the last good ones, the error is
    // cleared, and its price is recorded. Nothing for a symbol not watched.
    void saveQuote(std::string server, std::string symbol, Company quote, TimePoint at);
    // A failed fetch for a watched symbol: the last good fields stay.
    void saveQuoteError(std::string server, std::string symbol, std::string error, TimePoint at);
    // Sets (replaces) the price alert of a watched symbol; nothing for a symbol not watched, or
    // a kind or side out of range. Unwatching the symbol removes its alert.
    void setAlert(std::string server, WatchAlert alert);
    void clearAlert(std::string server, std::string symbol);
    // Where the last quote stood against the symbol's alert; nothing when it has none.
    void setAlertSide(std::string server, std::string symbol, int side);

    // Empties every table (stories, loads, read marks, seen ids, answers, watchlist, prices,
    // price alerts) and compacts the file, and deletes the copies moved aside beside it
    // (setAsideCopies), which hold the same kind of data. done (may be empty) runs after it.
    void forgetEverything(std::function<void()> done = {});
    // The same, but with ForgetKeeps::KeptStories the kept stories stay, with their texts and
    // the markets and languages that showed them; everything else goes.
    void forgetEverything(ForgetKeeps keeps, std::function<void()> done = {});

    // Keeps `story` for good (kept true) or no longer (false): a kept story is never pruned by
    // age or size. A story the store does not hold yet is saved first (its Body as its text),
    // unless its Title is empty (a record with only its id).
    // done (may be empty) is told whether the change was saved.
    void setKept(std::string server, Story story, bool kept, TimePoint at,
                 std::function<void(bool saved)> done = {});
    // Prunes by age and size now, whatever the schedule says.
    void pruneNow();

    // Runs job on the writer thread after every job enqueued before it. The job may call the
    // read methods below.
    void readAsync(std::function<void(const Store&)> job);
    // Blocks until every job enqueued before it has run. For tests and for the end of a run.
    void flush();

    // ---- reads: on the calling thread, small ----

    // The newest saved load for this server, market and language, with its stories.
    std::optional<SavedWire> latestWire(std::string_view server, std::string_view market,
                                        std::string_view lang) const;
    // When the newest saved load for this server, market and language arrived.
    std::optional<TimePoint> latestWireTime(std::string_view server, std::string_view market,
                                            std::string_view lang) const;
    // One kept story, with its body.
    std::optional<Story> story(std::string_view server, std::int64_t id) const;
    // Which of these ids are marked read, in the order given.
    std::vector<std::int64_t> readIds(std::string_view server,
                                      const std::vector<std::int64_t>& ids) const;

    // Answers, newest first.
    std::vector<Answer> answers(const AnswerQuery& query = {}) const;
    std::optional<Answer> answer(std::int64_t id) const;

    // The server's watchlist, in its order.
    std::vector<WatchedQuote> watchlist(std::string_view server) const;
    // The recorded prices of a watched symbol, oldest first (at most pricePointsPerSymbol).
    std::vector<PricePoint> priceHistory(std::string_view server, std::string_view symbol) const;
    // The server's price alerts, in watchlist order.
    std::vector<WatchAlert> alerts(std::string_view server) const;

    // The kept story an answer's citation names, for each citation text in order (0 for none).
    // A citation names a story by its title alone or by its label, " — " and its title, exactly
    // as the story has them; of several such stories, the one seen last.
    std::vector<std::int64_t> citedStories(std::string_view server,
                                           const std::vector<std::string>& citations) const;

    // The ids of the server's kept stories, the most recently kept first.
    std::vector<std::int64_t> keptIds(std::string_view server) const;

    // Searches the server's stories (see StorySearch) on the reading connection. A stop request
    // on `stop` ends it within a few milliseconds, with cancelled set.
    SearchResults search(const StorySearch& query, std::stop_token stop = {}) const;

    StoreInfo info() const;

    // The store's clock (Options::clock).
    TimePoint now() const;

  private:
    struct Impl;
    explicit Store(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Moves a damaged file aside: to "<path>.bad", or "<path>.bad.1", ".bad.2", ... when that
// exists, so no earlier one is overwritten; its -wal and -shm files go along. Returns where it
// went, empty on failure.
std::filesystem::path moveAside(const std::filesystem::path& path);

// Makes `path` (made empty when missing) and its -wal and -shm files readable and writable by
// the user alone (0600).
void keepPrivate(const std::filesystem::path& path);

// The files moveAside made of `path` that are still there ("<path>.bad", "<path>.bad.N"), in
// the order they were made; their -wal and -shm files are not listed.
std::vector<std::filesystem::path> setAsideCopies(const std::filesystem::path& path);

// One line on standard error, the way the program tells what went wrong: "vellmore: LINE".
void printLine(std::string_view line);

} // namespace vellmore::store
