// The store's lifecycle on real files in temporary folders: names and places, schema and
// migration, damaged files, unavailable folders, pruning, two writers on one file, forgetting.
#include "store_fixture.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vellmore::store {
namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------------
// Names and places

TEST(ServerKey, DropsCredentialsAndNormalisesCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://wire.vellmore.app", "https://wire.vellmore.app"},
        {"https://user:secret@wire.vellmore.app", "https://wire.vellmore.app"},
        {"  https://user@Wire.Vellmore.APP/api/  ", "https://wire.vellmore.app/api"},
        {"HTTP://a:p@ss@127.0.0.1:8737", "http://127.0.0.1:8737"},
        {"http://host/path/With@At?q=A", "http://host/path/With@At?q=A"},
        {"http://u:p@host:1/x/", "http://host:1/x"},
        {"", ""},
    };
    for (const auto& [url, key] : cases)
        EXPECT_EQ(serverKey(url), key) << url;
}

#ifdef _WIN32
TEST(DefaultStorePath, IsInTheLocalApplicationDataFolder) {
    const char* local = std::getenv("LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(defaultStorePath(), fs::path(local) / "app.vellmore.desktop" / "store.sqlite");
}
#else
TEST(DefaultStorePath, FollowsXdgDataHome) {
    const std::string savedXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct Case {
        const char* xdg; // nullptr = unset
        const char* home;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"/x/data", "/home/a", "/x/data/app.vellmore.desktop/store.sqlite"},
        {nullptr, "/home/a", "/home/a/.local/share/app.vellmore.desktop/store.sqlite"},
        {"relative/data", "/home/a", "/home/a/.local/share/app.vellmore.desktop/store.sqlite"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(defaultStorePath().string(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    savedXdg.empty() ? ::unsetenv("XDG_DATA_HOME") : ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    savedHome.empty() ? ::unsetenv("HOME") : ::setenv("HOME", savedHome.c_str(), 1);
}
#endif

// A user folder with letters outside any one code page (a Windows path is UTF-16; SQLite takes
// UTF-8): the store is made at that very path, and found there again.
TEST_F(StoreTest, OpensInAFolderWithNonAsciiLetters) {
    const fs::path folder = dir.path() / fs::path(u8"Zoë Åström 東京");
    const fs::path at = folder / "store.sqlite";
    Options o = options();
    o.path = at;
    {
        auto store = Store::open(o);
        ASSERT_TRUE(store->available()) << store->openResult().reason;
        store->markRead("s", {3}, day0);
    }
    EXPECT_TRUE(fs::is_regular_file(at));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(pathText(folder.filename()),
              "Zo\xC3\xAB \xC3\x85str\xC3\xB6m \xE6\x9D\xB1\xE4\xBA\xAC");
    auto store = Store::open(o);
    EXPECT_EQ(store->readIds("s", {3}), (std::vector<std::int64_t>{3}));
}

// ---------------------------------------------------------------------------------------------
// Schema

struct StartCase {
    std::string name;
    std::function<void(const fs::path&)> make; // what is on disk before the first open
};

class SchemaFrom : public StoreTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SchemaFrom, MigratesToTheCurrentVersionAndKeepsData) {
    fs::create_directories(file.parent_path());
    GetParam().make(file);
    {
        auto store = open();
        ASSERT_TRUE(store->available()) << store->openResult().reason;
        EXPECT_TRUE(store->openResult().movedAside.empty());
        store->saveFeed("https://h", "ee", "et", stories({1, 2}), day0);
        store->flush();
    }
    EXPECT_EQ(rawQuery(file, "PRAGMA user_version"), std::to_string(schemaVersion));
    EXPECT_EQ(rawQuery(file, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(rawQuery(file, "PRAGMA auto_vacuum"), "2"); // incremental
    EXPECT_EQ(rawQuery(file, "PRAGMA application_id"), std::to_string(applicationId));
    auto again = open();
    const auto wire = again->latestWire("https://h", "ee", "et");
    ASSERT_TRUE(wire);
    EXPECT_EQ(ids(wire->stories), (std::vector<std::int64_t>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(
    Store, SchemaFrom,
    ::testing::Values(StartCase{"NoFile", [](const fs::path&) {}},
                      StartCase{"EmptyFile", [](const fs::path& p) { writeFile(p, ""); }},
                      StartCase{"Version0WithoutTables",
                                [](const fs::path& p) {
                                    rawQuery(p, "CREATE TABLE t(x); DROP TABLE t;");
                                }}),
    [](const auto& info) { return info.param.name; });

TEST_F(StoreTest, ForeignKeysAreEnforced) {
    auto store = open();
    store->watch("s", "NOKIA.HE");
    store->saveQuote("s", "NOKIA.HE", quote("NOKIA.HE", "Nokia", "4.1"), day0);
    store->flush();
    EXPECT_EQ(store->priceHistory("s", "NOKIA.HE").size(), 1u);
    store->unwatch("s", "NOKIA.HE"); // cascades to the price history
    store->watch("s", "NOKIA.HE");
    store->flush();
    EXPECT_TRUE(store->priceHistory("s", "NOKIA.HE").empty());
}

// ---------------------------------------------------------------------------------------------
// Damaged, foreign and newer files

struct DamageCase {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string says; // in the one stderr line
};

class MovedAside : public StoreTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(MovedAside, KeepsTheFileAsBadAndStartsANewStore) {
    fs::create_directories(file.parent_path());
    GetParam().make(file);
    const std::string before = readFile(file);
    const std::string journal = rawQuery(file, "PRAGMA journal_mode");
    ::testing::internal::CaptureStderr();
    auto store = open();
    const std::string err = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(store->available()) << store->openResult().reason;
    const fs::path bad = withSuffix(file, ".bad");
    EXPECT_EQ(store->openResult().movedAside, bad);
    // Moved as it was: not a byte changed, not even switched to a write-ahead log.
    EXPECT_EQ(readFile(bad), before);
    if (!journal.empty()) {
        EXPECT_EQ(rawQuery(bad, "PRAGMA journal_mode"), journal);
    }
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_NE(err.find(pathText(bad)), std::string::npos) << err;
    EXPECT_NE(err.find(GetParam().says), std::string::npos) << err;

    store->markRead("s", {7}, day0);
    store->flush();
    EXPECT_EQ(store->readIds("s", {7}), (std::vector<std::int64_t>{7}));
}

// A store with three stories, its log folded into the file, then changed by `sqlText`.
void storeChangedBy(const fs::path& p, const std::string& sqlText) {
    {
        Options o;
        o.path = p;
        Store::open(o)->saveFeed("s", "m", "l", stories({1, 2, 3}), day0);
    }
    rawQuery(p, "PRAGMA journal_mode = DELETE; " + sqlText);
}

// A store with data whose page 1 (the table of tables) is overwritten after the header.
void damagedStore(const fs::path& p) {
    storeChangedBy(p, "");
    std::string bytes = readFile(p);
    for (std::size_t i = 100; i < 4096 && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    writeFile(p, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Store, MovedAside,
    ::testing::Values(
        DamageCase{"TextFile", [](const fs::path& p) { writeFile(p, "just some notes\n"); },
                   "is damaged"},
        DamageCase{"BinaryGarbage",
                   [](const fs::path& p) { writeFile(p, std::string(8192, '\xA5')); },
                   "is damaged"},
        DamageCase{"CorruptTableOfTables", damagedStore, "is damaged"},
        // A store of a later release.
        DamageCase{"NewerSchema",
                   [](const fs::path& p) {
                       storeChangedBy(p, "CREATE TABLE future(x); PRAGMA user_version = 99;");
                   },
                   "newer format (version 99)"},
        DamageCase{"AnotherProgramsTables",
                   [](const fs::path& p) { rawQuery(p, "CREATE TABLE notes(text);"); },
                   "another program's tables"},
        // Version numbers say nothing of whose file it is.
        DamageCase{"AnotherProgramsTablesAtVersion1",
                   [](const fs::path& p) {
                       rawQuery(p, "CREATE TABLE notes(text); INSERT INTO notes VALUES('mine'); "
                                   "PRAGMA user_version = 1;");
                   },
                   "another program's tables"},
        DamageCase{"AnotherProgramsTablesAtVersion2",
                   [](const fs::path& p) {
                       rawQuery(p, "CREATE TABLE notes(text); PRAGMA user_version = 2;");
                   },
                   "another program's tables"},
        DamageCase{"AnotherProgramsEmptyFileAtVersion1",
                   [](const fs::path& p) { rawQuery(p, "PRAGMA user_version = 1;"); },
                   "another program's"},
        // Our tables, our version, but another program's mark.
        DamageCase{"OurTablesWithAnotherProgramsId",
                   [](const fs::path& p) { storeChangedBy(p, "PRAGMA application_id = 7;"); },
                   "another program (application id 7)"},
        // A store whose tables are gone is no store of ours any more.
        DamageCase{"OurIdWithoutOurTables",
                   [](const fs::path& p) {
                       rawQuery(p, "CREATE TABLE notes(text); PRAGMA user_version = 1; "
                                   "PRAGMA application_id = " +
                                       std::to_string(applicationId) + ";");
                   },
                   "its tables are missing"}),
    [](const auto& info) { return info.param.name; });

// A store written before files carried the store's application id: recognised by its tables,
// kept with its data, and marked.
TEST_F(StoreTest, AStoreWithoutTheApplicationIdIsRecognisedByItsTablesAndMarked) {
    {
        auto store = open();
        store->saveFeed("s", "ee", "et", stories({1, 2}), day0);
        store->saveAnswer({0, "s", "q", "en", day0, "a", AnswerOutcome::Finished});
    }
    rawQuery(file, "PRAGMA application_id = 0");
    ASSERT_EQ(rawQuery(file, "PRAGMA application_id"), "0");
    ::testing::internal::CaptureStderr();
    auto store = open();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(store->available()) << store->openResult().reason;
    EXPECT_TRUE(store->openResult().movedAside.empty());
    const auto wire = store->latestWire("s", "ee", "et");
    ASSERT_TRUE(wire);
    EXPECT_EQ(ids(wire->stories), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(store->answers().size(), 1u);
    EXPECT_EQ(rawQuery(file, "PRAGMA application_id"), std::to_string(applicationId));
}

// Two first starts on a new profile at once: the second pauses while it looks at the file,
// the first meanwhile starts; neither takes the other's store for a foreign file.
TEST_F(StoreTest, TwoFirstStartsAtOnceShareOneStore) {
    std::mutex m;
    std::condition_variable changed;
    bool paused = false, go = false;
    Options second = options();
    second.betweenRecognitionReads = [&, first = true]() mutable {
        if (!first) return;
        first = false;
        std::unique_lock lock(m);
        paused = true;
        changed.notify_all();
        changed.wait(lock, [&] { return go; });
    };
    ::testing::internal::CaptureStderr();
    std::unique_ptr<Store> a, b;
    std::jthread secondStart([&] { b = Store::open(second); });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return paused; }));
    }
    std::atomic<bool> firstDone{false};
    std::jthread firstStart([&] {
        a = open();
        a->saveFeed("s", "ee", "et", stories({1}), day0);
        a->flush();
        firstDone = true;
    });
    // The first start either finishes or waits for the second to decide.
    for (int i = 0; i < 100 && !firstDone; ++i)
        std::this_thread::sleep_for(10ms);
    {
        std::lock_guard lock(m);
        go = true;
    }
    changed.notify_all();
    secondStart.join();
    firstStart.join();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ASSERT_TRUE(a->available() && b->available());
    EXPECT_TRUE(a->openResult().movedAside.empty());
    EXPECT_TRUE(b->openResult().movedAside.empty());
    EXPECT_FALSE(fs::exists(file.string() + ".bad"));
    b->flush();
    EXPECT_TRUE(b->latestWire("s", "ee", "et"));
    b->markRead("s", {1}, day0);
    b->flush();
    EXPECT_EQ(a->readIds("s", {1}), (std::vector<std::int64_t>{1}));
}

// Modes are POSIX; on Windows the user's application data folder's access list does this.
#ifndef _WIN32
// The store holds what the person read and asked: its folder, the file, its log and index and
// the copies set aside are the user's alone, also when an earlier release made them readable.
TEST_F(StoreTest, FilesAreTheUsersAlone) {
    const auto mode = [](const fs::path& p) {
        return fs::status(p).permissions() & fs::perms::all;
    };
    const fs::perms privateMode = fs::perms::owner_read | fs::perms::owner_write;
    const fs::perms readable = privateMode | fs::perms::group_read | fs::perms::others_read;
    {
        auto store = open();
        store->markRead("s", {1}, day0);
        store->flush();
        EXPECT_EQ(mode(file.parent_path()), fs::perms::owner_all);
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(mode(fs::path(file.string() + suffix)), privateMode) << suffix;
    }
    fs::permissions(file, readable);
    fs::permissions(file.parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
    {
        auto store = open();
        EXPECT_EQ(mode(file), privateMode);
        EXPECT_EQ(mode(file.parent_path()), fs::perms::owner_all);
    }
    writeFile(file, "not a database");
    fs::permissions(file, readable);
    ::testing::internal::CaptureStderr();
    auto store = open();
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(store->openResult().movedAside.empty());
    EXPECT_EQ(mode(store->openResult().movedAside), privateMode);
}
#endif

TEST_F(StoreTest, ASecondDamagedFileNeverOverwritesTheFirst) {
    fs::create_directories(file.parent_path());
    const std::vector<std::string> contents = {"first", "second", "third"};
    const std::vector<std::string> expected = {".bad", ".bad.1", ".bad.2"};
    for (std::size_t i = 0; i < contents.size(); ++i) {
        std::error_code ec;
        fs::remove(file, ec);
        fs::remove(withSuffix(file, "-wal"), ec);
        fs::remove(withSuffix(file, "-shm"), ec);
        writeFile(file, contents[i] + " is not a database, not at all, no");
        ::testing::internal::CaptureStderr();
        auto store = open();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(store->openResult().movedAside, withSuffix(file, expected[i].c_str()));
    }
    for (std::size_t i = 0; i < contents.size(); ++i) {
        EXPECT_EQ(readFile(withSuffix(file, expected[i].c_str())).substr(0, contents[i].size()),
                  contents[i]);
    }
}

TEST_F(StoreTest, DamageFoundWhileWritingMovesTheFileAsideAndKeepsTheWrite) {
    {
        auto store = open();
        store->saveFeed("s", "m", "l", stories({1, 2, 3}), day0);
    }
    rawQuery(file, "PRAGMA wal_checkpoint(TRUNCATE)");
    // Page 1 (the table of tables) stays whole; every table's pages become garbage.
    std::string bytes = readFile(file);
    for (std::size_t i = 4096; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13);
    writeFile(file, bytes);

    ::testing::internal::CaptureStderr();
    auto store = open(); // the damage shows on the first write (pruning on open, or this one)
    store->saveFeed("s", "m", "l", stories({4}), day0);
    store->flush();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_EQ(readFile(withSuffix(file, ".bad")), bytes);
    EXPECT_TRUE(store->available());
    EXPECT_EQ(ids(store->latestWire("s", "m", "l")->stories), (std::vector<std::int64_t>{4}));
}

// ---------------------------------------------------------------------------------------------
// Unavailable: the program goes on without a store

TEST_F(StoreTest, FolderThatCannotBeMadeLeavesTheStoreUnavailable) {
    writeFile(dir.path() / "plain-file", "x");
    Options o = options();
    o.path = dir.path() / "plain-file" / "sub" / "store.sqlite";
    ::testing::internal::CaptureStderr();
    auto store = Store::open(o);
    store->markRead("s", {1}, day0);
    store->saveAnswer({0, "s", "q", "en", day0, "a", AnswerOutcome::Finished});
    store->flush();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(store->available());
    EXPECT_FALSE(store->openResult().reason.empty());
    EXPECT_TRUE(store->readIds("s", {1}).empty());
    EXPECT_TRUE(store->answers().empty());
    EXPECT_EQ(lineCount(err), 1) << err;
}

// Folder modes are POSIX; Windows guards folders with access lists instead.
#ifndef _WIN32
// Runs in a child process that drops root's privileges, so the folder's mode holds for it.
TEST_F(StoreTest, ReadOnlyFolderLeavesTheStoreUnavailable) {
    const fs::path folder = dir.path() / "ro";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    fs::permissions(dir.path(), fs::perms::others_exec | fs::perms::group_exec,
                    fs::perm_options::add);
    Options o = options();
    o.path = folder / "store.sqlite";
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
            auto store = Store::open(o);
            store->markRead("s", {1}, day0);
            store->saveFeed("s", "m", "l", stories({1}), day0);
            store->flush();
            const bool ok = !store->available() && !store->openResult().reason.empty() &&
                            store->readIds("s", {1}).empty();
            store.reset();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "unavailable");
}
#endif

TEST_F(StoreTest, FullDiskDropsLaterWritesAfterOneLine) {
    Options o = options();
    o.fileLimitBytes = 256 * 1024;
    auto store = Store::open(o);
    ASSERT_TRUE(store->available());
    ::testing::internal::CaptureStderr();
    for (int load = 0; load < 10; ++load) {
        std::vector<Story> feed;
        for (int i = 0; i < 40; ++i)
            feed.push_back(story(load * 100 + i, {}, std::string(4000, 'b')));
        store->saveFeed("s", "m", "l", feed, day0 + std::chrono::hours(load));
    }
    store->markRead("s", {1}, day0);
    store->flush();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(store->available());
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_FALSE(store->info().reason.empty());
}

// ---------------------------------------------------------------------------------------------
// Pruning

TEST_F(StoreTest, PrunesByAgeButKeepsTheNewestWireOfEachMarket) {
    auto store = open();
    const auto day = [](int n) { return day0 + std::chrono::days(n); };
    store->saveFeed("s", "old", "en", stories({900, 901}), day(0)); // only load of its market
    store->saveFeed("s", "ee", "et", stories({1, 2}), day(0));
    store->saveFeed("s", "ee", "et", stories({2, 3}), day(30));
    store->saveFeed("s", "ee", "et", stories({4}), day(65));
    store->saveStory("s", story(50, {}, "fetched alone"), day(1));
    store->markRead("s", {1, 4}, day(0));
    store->flush();

    clock->store(day(70));
    store->pruneNow();
    store->flush();

    const std::vector<std::pair<std::int64_t, bool>> kept = {
        {900, true}, {901, true}, // newest wire of ee? no: of "old"/"en", 70 days old
        {1, false},  {2, true},   // 2 was seen on day 30
        {3, true},   {4, true},   {50, false},
    };
    for (const auto& [id, expected] : kept) {
        EXPECT_EQ(store->story("s", id).has_value(), expected) << id;
    }
    EXPECT_EQ(ids(store->latestWire("s", "old", "en")->stories),
              (std::vector<std::int64_t>{900, 901}));
    EXPECT_EQ(store->readIds("s", {1, 4}), (std::vector<std::int64_t>{4}));

    // Seen ids older than the limit are forgotten too: 1 counts as new again.
    std::optional<FeedSaved> got;
    store->saveFeed("s", "ee", "et", stories({1, 3}), day(70), [&](FeedSaved r) { got = r; });
    store->flush();
    EXPECT_EQ(got->newIds, (std::vector<std::int64_t>{1}));
}

TEST_F(StoreTest, PrunesBySizeOldestFirstKeepingNewestWires) {
    Options o = options();
    o.sizeCapBytes = 2 * 1024 * 1024;
    o.maxAge = std::chrono::hours(24 * 3650);
    auto store = Store::open(o);
    std::int64_t id = 0;
    for (int load = 0; load < 60; ++load) {
        std::vector<Story> feed;
        for (int i = 0; i < 40; ++i)
            feed.push_back(story(++id, {}, std::string(3000, 'x')));
        store->saveFeed("s", load % 2 ? "ee" : "fi", "en", feed, day0 + std::chrono::hours(load));
    }
    store->flush();
    store->pruneNow();
    store->flush();

    const std::int64_t used = std::stoll(rawQuery(
        file, "SELECT (SELECT page_count FROM pragma_page_count()) - (SELECT freelist_count "
              "FROM pragma_freelist_count())"));
    EXPECT_LE(used * 4096, o.sizeCapBytes);
    EXPECT_FALSE(store->story("s", 1));       // the oldest went
    EXPECT_TRUE(store->story("s", id - 100)); // recent ones stay
    for (const char* market : {"ee", "fi"}) {
        const auto wire = store->latestWire("s", market, "en");
        ASSERT_TRUE(wire);
        EXPECT_EQ(wire->stories.size(), 40u) << market;
    }
}

// ---------------------------------------------------------------------------------------------
// Contention: two store objects on one file, several threads each

TEST_F(StoreTest, TwoStoresWritingAtOnceLoseNothing) {
    auto first = open();
    auto second = open();
    ASSERT_TRUE(first->available() && second->available());
    constexpr int threadsPerStore = 3;
    constexpr int writesPerThread = 60;
    ::testing::internal::CaptureStderr();
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < 2 * threadsPerStore; ++t) {
            Store& store = t % 2 ? *second : *first;
            writers.emplace_back([&store, t] {
                for (int i = 0; i < writesPerThread; ++i) {
                    const std::int64_t id = t * 1000 + i;
                    store.markRead("s", {id}, day0);
                    store.saveAnswer(
                        {0, "s", std::to_string(id), "en", day0, "a", AnswerOutcome::Finished});
                    if (i % 10 == 0) {
                        store.saveFeed("s", std::to_string(t), "en", stories({id}), day0);
                    }
                }
            });
        }
    }
    first->flush();
    second->flush();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    std::vector<std::int64_t> all;
    for (int t = 0; t < 2 * threadsPerStore; ++t) {
        for (int i = 0; i < writesPerThread; ++i)
            all.push_back(t * 1000 + i);
    }
    EXPECT_EQ(first->readIds("s", all).size(), all.size());
    EXPECT_EQ(second->answers().size(), all.size());
    for (int t = 0; t < 2 * threadsPerStore; ++t) {
        EXPECT_TRUE(first->latestWire("s", std::to_string(t), "en")) << t;
    }
}

// ---------------------------------------------------------------------------------------------
// Forgetting and size

TEST_F(StoreTest, ForgetEverythingEmptiesEveryTableAndKeepsTheSchema) {
    auto store = open();
    std::vector<Story> feed;
    for (int i = 0; i < 200; ++i)
        feed.push_back(story(i, {}, std::string(2000, 'z')));
    store->saveFeed("s", "m", "l", feed, day0);
    store->markRead("s", {1}, day0);
    store->watch("s", "X");
    store->saveQuote("s", "X", quote("X", "x", "1"), day0);
    store->saveAnswer({0, "s", "q", "en", day0, "a", AnswerOutcome::Failed});
    store->flush();
    const std::int64_t full = store->info().sizeBytes;

    bool done = false;
    store->forgetEverything([&] { done = true; });
    store->flush();
    EXPECT_TRUE(done);
    EXPECT_FALSE(store->latestWire("s", "m", "l"));
    EXPECT_FALSE(store->story("s", 1));
    EXPECT_TRUE(store->readIds("s", {1}).empty());
    EXPECT_TRUE(store->watchlist("s").empty());
    EXPECT_TRUE(store->priceHistory("s", "X").empty());
    EXPECT_TRUE(store->answers().empty());
    const StoreInfo info = store->info();
    EXPECT_EQ(info.path, file);
    EXPECT_TRUE(info.available);
    EXPECT_LT(info.sizeBytes, full / 4);
    EXPECT_EQ(rawQuery(file, "PRAGMA user_version"), std::to_string(schemaVersion));

    std::optional<FeedSaved> got;
    store->saveFeed("s", "m", "l", stories({1}), day0, [&](FeedSaved r) { got = r; });
    store->flush();
    EXPECT_TRUE(got && got->firstLoad);
}

// The copies moved aside hold old titles and questions too: Forget lists and deletes them, and
// nothing else in the folder.
TEST_F(StoreTest, ForgetEverythingDeletesTheCopiesMovedAside) {
    fs::create_directories(file.parent_path());
    const fs::path folder = file.parent_path();
    writeFile(file, "not a database, but old questions");
    ::testing::internal::CaptureStderr();
    { auto first = open(); } // moved to .bad
    writeFile(folder / "store.sqlite.bad.1", "older");
    writeFile(folder / "store.sqlite.bad.1-wal", "its log");
    writeFile(folder / "store.sqlite.bad.12", "oldest");
    const std::vector<std::string> others = {"store.sqlite.backup", "notes.bad",
                                             "store.sqlite.bad.x", "store.sqlite.badge"};
    for (const std::string& name : others)
        writeFile(folder / name, "someone else's");
    auto store = open();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(store->info().setAside,
              (std::vector<fs::path>{folder / "store.sqlite.bad", folder / "store.sqlite.bad.1",
                                     folder / "store.sqlite.bad.12"}));

    store->forgetEverything();
    store->flush();
    EXPECT_TRUE(store->info().setAside.empty());
    for (const char* gone : {"store.sqlite.bad", "store.sqlite.bad.1", "store.sqlite.bad.1-wal",
                             "store.sqlite.bad.12"})
        EXPECT_FALSE(fs::exists(folder / gone)) << gone;
    for (const std::string& name : others)
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(store->available());
}

TEST_F(StoreTest, ReadAsyncSeesEveryEarlierWrite) {
    auto store = open();
    std::vector<std::int64_t> seen;
    std::thread::id ranOn;
    store->markRead("s", {3}, day0);
    store->readAsync([&](const Store& s) {
        seen = s.readIds("s", {3});
        ranOn = std::this_thread::get_id();
    });
    store->flush();
    EXPECT_EQ(seen, (std::vector<std::int64_t>{3}));
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

} // namespace
} // namespace vellmore::store
