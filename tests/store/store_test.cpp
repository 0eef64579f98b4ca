// The local store on real files in temporary folders: schema and migration, server separation,
// pruning, damaged files, two writers on one file, unavailable folders, answers, watchlist.
#include "store/store.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace vellmore::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vellmore-store-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs SQL on a file through a connection of the test's own.
std::string rawQuery(const fs::path& path, const std::string& sqlText) {
    sqlite3* db = nullptr;
    sqlite3_open(path.string().c_str(), &db);
    std::string result;
    sqlite3_exec(
        db, sqlText.c_str(),
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            return 0;
        },
        &result, nullptr);
    sqlite3_close(db);
    return result;
}

int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

const TimePoint day0 = TimePoint(std::chrono::sys_days(std::chrono::year{2026} / 3 / 1));

Story story(std::int64_t id, std::string title = {}, std::string body = {}) {
    return {id,
            title.empty() ? "title " + std::to_string(id) : title,
            "label",
            "summary",
            "publisher",
            "09:12",
            std::move(body)};
}

Company quote(std::string symbol, std::string name, std::string price, std::string currency = {},
              std::string change = {}, std::string changePct = {}) {
    Company c;
    c.Symbol = std::move(symbol);
    c.Name = std::move(name);
    c.Price = std::move(price);
    c.Currency = std::move(currency);
    c.Change = std::move(change);
    c.ChangePct = std::move(changePct);
    return c;
}

AnswerQuery query(std::string server, std::string contains = {}, std::int64_t limit = 0) {
    AnswerQuery q;
    q.server = std::move(server);
    q.contains = std::move(contains);
    q.limit = limit;
    return q;
}

std::vector<Story> stories(std::initializer_list<std::int64_t> ids) {
    std::vector<Story> list;
    for (std::int64_t id : ids)
        list.push_back(story(id));
    return list;
}

std::vector<std::int64_t> ids(const std::vector<Story>& list) {
    std::vector<std::int64_t> out;
    for (const Story& s : list)
        out.push_back(s.ID);
    return out;
}

// A store in a temporary folder with a clock the test sets.
class StoreTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path file = dir.path() / "data" / "store.sqlite";
    std::shared_ptr<std::atomic<TimePoint>> clock = std::make_shared<std::atomic<TimePoint>>(day0);

    Options options() {
        Options o;
        o.path = file;
        o.clock = [c = clock] { return c->load(); };
        return o;
    }
    std::unique_ptr<Store> open() { return Store::open(options()); }
};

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
    ::testing::internal::CaptureStderr();
    auto store = open();
    const std::string err = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(store->available()) << store->openResult().reason;
    const fs::path bad = fs::path(file.string() + ".bad");
    EXPECT_EQ(store->openResult().movedAside, bad);
    EXPECT_EQ(readFile(bad), before);
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_NE(err.find(bad.string()), std::string::npos) << err;
    EXPECT_NE(err.find(GetParam().says), std::string::npos) << err;

    store->markRead("s", {7}, day0);
    store->flush();
    EXPECT_EQ(store->readIds("s", {7}), (std::vector<std::int64_t>{7}));
}

// A store with data whose page 1 (the table of tables) is overwritten after the header.
void damagedStore(const fs::path& p) {
    {
        Options o;
        o.path = p;
        auto store = Store::open(o);
        store->saveFeed("s", "m", "l", stories({1, 2, 3}), day0);
    }
    rawQuery(p, "PRAGMA wal_checkpoint(TRUNCATE)");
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
        DamageCase{"NewerSchema",
                   [](const fs::path& p) {
                       rawQuery(p, "CREATE TABLE future(x); PRAGMA user_version = 99;");
                   },
                   "newer format (version 99)"},
        DamageCase{"AnotherProgramsTables",
                   [](const fs::path& p) { rawQuery(p, "CREATE TABLE notes(text);"); },
                   "another program's tables"}),
    [](const auto& info) { return info.param.name; });

TEST_F(StoreTest, ASecondDamagedFileNeverOverwritesTheFirst) {
    fs::create_directories(file.parent_path());
    const std::vector<std::string> contents = {"first", "second", "third"};
    const std::vector<std::string> expected = {".bad", ".bad.1", ".bad.2"};
    for (std::size_t i = 0; i < contents.size(); ++i) {
        std::error_code ec;
        fs::remove(file, ec);
        fs::remove(file.string() + "-wal", ec);
        fs::remove(file.string() + "-shm", ec);
        writeFile(file, contents[i] + " is not a database, not at all, no");
        ::testing::internal::CaptureStderr();
        auto store = open();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(store->openResult().movedAside.string(), file.string() + expected[i]);
    }
    for (std::size_t i = 0; i < contents.size(); ++i) {
        EXPECT_EQ(readFile(file.string() + expected[i]).substr(0, contents[i].size()), contents[i]);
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
    EXPECT_EQ(readFile(file.string() + ".bad"), bytes);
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
// Contents

TEST_F(StoreTest, ServersNeverMix) {
    auto store = open();
    const std::string a = serverKey("https://user:pw@a.example");
    const std::string b = serverKey("https://b.example");
    store->saveFeed(a, "ee", "et", {story(1, "from a")}, day0);
    store->saveFeed(b, "ee", "et", {story(1, "from b"), story(2)}, day0);
    store->markRead(a, {1}, day0);
    store->watch(b, "SAMPO.HE");
    store->saveAnswer({0, a, "q a", "en", day0, "answer a", AnswerOutcome::Finished});
    store->saveAnswer({0, b, "q b", "en", day0, "answer b", AnswerOutcome::Finished});
    store->flush();

    EXPECT_EQ(store->latestWire(a, "ee", "et")->stories.at(0).Title, "from a");
    EXPECT_EQ(store->latestWire(b, "ee", "et")->stories.at(0).Title, "from b");
    EXPECT_EQ(store->story(serverKey("https://a.example"), 1)->Title, "from a");
    EXPECT_EQ(store->readIds(a, {1, 2}), (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(store->readIds(b, {1, 2}).empty());
    EXPECT_TRUE(store->watchlist(a).empty());
    EXPECT_EQ(store->watchlist(b).size(), 1u);
    ASSERT_EQ(store->answers(query(a)).size(), 1u);
    EXPECT_EQ(store->answers(query(a))[0].question, "q a");
    EXPECT_EQ(store->answers().size(), 2u);
}

TEST_F(StoreTest, SavedWireCarriesFetchedBodies) {
    auto store = open();
    store->saveFeed("s", "ee", "et", {story(3), story(1, {}, "feed body"), story(2)}, day0);
    store->setBody("s", 3, "full body of 3");
    store->saveStory("s", story(1, {}, "full body of 1"), day0);
    store->setBody("s", 99, "no such story");
    // A later load without bodies keeps them; its order wins.
    store->saveFeed("s", "ee", "et", {story(2), story(1), story(3)}, day0 + 1h);
    store->flush();

    const auto wire = store->latestWire("s", "ee", "et");
    ASSERT_TRUE(wire);
    EXPECT_EQ(wire->at, day0 + 1h);
    EXPECT_EQ(ids(wire->stories), (std::vector<std::int64_t>{2, 1, 3}));
    EXPECT_EQ(wire->stories[0].Body, "");
    EXPECT_EQ(wire->stories[1].Body, "full body of 1");
    EXPECT_EQ(wire->stories[2].Body, "full body of 3");
    EXPECT_EQ(store->latestWireTime("s", "ee", "et"), day0 + 1h);
    EXPECT_FALSE(store->latestWire("s", "ee", "en"));
    EXPECT_FALSE(store->story("s", 99));
}

TEST_F(StoreTest, NewIdsAreThoseInNoEarlierLoadOfThatMarketAndLanguage) {
    auto store = open();
    struct Step {
        std::string server, market, lang;
        std::vector<Story> feed;
        std::vector<std::int64_t> newIds;
        bool firstLoad;
    };
    const std::vector<Step> steps = {
        {"s", "ee", "et", stories({1, 2, 3}), {1, 2, 3}, true},
        {"s", "ee", "et", stories({2, 4, 3, 4}), {4}, false},
        {"s", "ee", "et", stories({1, 2, 3, 4}), {}, false},
        {"s", "ee", "en", stories({1, 5}), {1, 5}, true},
        {"t", "ee", "et", stories({1}), {1}, true},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        std::optional<FeedSaved> got;
        store->saveFeed(s.server, s.market, s.lang, s.feed, day0 + std::chrono::minutes(i),
                        [&](FeedSaved r) { got = std::move(r); });
        store->flush();
        ASSERT_TRUE(got) << i;
        EXPECT_EQ(got->newIds, s.newIds) << "step " << i;
        EXPECT_EQ(got->firstLoad, s.firstLoad) << "step " << i;
    }
}

TEST_F(StoreTest, ReadMarksSurviveARestart) {
    std::vector<std::int64_t> many;
    for (std::int64_t id = 0; id < 200; ++id)
        many.push_back(id);
    {
        auto store = open();
        store->markRead("s", {5, 7}, day0);
        store->markRead("s", {150, 199}, day0);
    }
    auto store = open();
    EXPECT_EQ(store->readIds("s", {7, 6, 5}), (std::vector<std::int64_t>{7, 5}));
    EXPECT_EQ(store->readIds("s", many), (std::vector<std::int64_t>{5, 7, 150, 199}));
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
// Answers

TEST_F(StoreTest, AnswersSearchLiterallyNewestFirst) {
    auto store = open();
    const std::vector<std::pair<std::string, std::string>> saved = {
        {"Is Nokia up?", "Nokia rose 50% today."},
        {"What about Sampo?", "Sampo fell by 50 percent."},
        {"a_b or axb?", "Literal underscore."},
        {"Back\\slash", "C:\\path"},
    };
    for (std::size_t i = 0; i < saved.size(); ++i) {
        store->saveAnswer({0, "s", saved[i].first, "en", day0 + std::chrono::minutes(i),
                           saved[i].second, AnswerOutcome::Stopped});
    }
    store->flush();

    const std::vector<std::pair<std::string, std::vector<std::string>>> searches = {
        {"", {"Back\\slash", "a_b or axb?", "What about Sampo?", "Is Nokia up?"}},
        {"NOKIA", {"Is Nokia up?"}},
        {"50%", {"Is Nokia up?"}},
        {"50", {"What about Sampo?", "Is Nokia up?"}},
        {"a_b", {"a_b or axb?"}},
        {"\\p", {"Back\\slash"}},
        {"%", {"Is Nokia up?"}},
        {"' OR 1=1 --", {}},
    };
    for (const auto& [text, questions] : searches) {
        std::vector<std::string> got;
        for (const Answer& a : store->answers(query("", text)))
            got.push_back(a.question);
        EXPECT_EQ(got, questions) << "search " << text;
    }
    const auto latest = store->answers(query("", "", 1));
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(store->answer(latest[0].id), latest[0]);
    EXPECT_EQ(latest[0].outcome, AnswerOutcome::Stopped);

    store->deleteAnswer(latest[0].id);
    store->flush();
    EXPECT_EQ(store->answers().size(), 3u);
    EXPECT_FALSE(store->answer(latest[0].id));
    store->deleteAllAnswers();
    store->flush();
    EXPECT_TRUE(store->answers().empty());
}

TEST_F(StoreTest, SaveAnswerHandsBackItsId) {
    auto store = open();
    std::int64_t id = 0;
    store->saveAnswer(
        {0, "s", "q", "et", day0, "shown text\n1. label — title", AnswerOutcome::CutOff},
        [&](std::int64_t got) { id = got; });
    store->flush();
    ASSERT_NE(id, 0);
    const auto a = store->answer(id);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text, "shown text\n1. label — title");
    EXPECT_EQ(a->lang, "et");
    EXPECT_EQ(a->at, day0);
    EXPECT_EQ(a->outcome, AnswerOutcome::CutOff);
}

// ---------------------------------------------------------------------------------------------
// Watchlist and prices

TEST_F(StoreTest, WatchlistKeepsItsOrderAcrossRestarts) {
    struct Step {
        std::function<void(Store&)> change;
        std::vector<std::string> order;
    };
    const std::vector<Step> steps = {
        {[](Store& s) {
             for (const char* sym : {"A", "B", "C", "B"})
                 s.watch("s", sym);
         },
         {"A", "B", "C"}},
        {[](Store& s) {
             s.setWatchOrder("s", {"C", "X", "A", "C"});
         },
         {"C", "A", "B"}},
        {[](Store& s) { s.unwatch("s", "A"); }, {"C", "B"}},
        {[](Store& s) { s.watch("s", "A"); }, {"C", "B", "A"}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        {
            auto store = open();
            steps[i].change(*store);
        }
        auto reopened = open();
        std::vector<std::string> got;
        for (const WatchedQuote& q : reopened->watchlist("s"))
            got.push_back(q.symbol);
        EXPECT_EQ(got, steps[i].order) << "step " << i;
    }
}

TEST_F(StoreTest, QuoteErrorsKeepTheLastGoodValues) {
    auto store = open();
    store->watch("s", "NOKIA.HE");
    store->saveQuote("s", "NOKIA.HE",
                     quote("NOKIA.HE", "Nokia Oyj", "4.123", "EUR", "+0.041", "+1.0%"), day0);
    store->saveQuoteError("s", "NOKIA.HE", "/api/company/NOKIA.HE 503 Service Unavailable",
                          day0 + 1min);
    store->saveQuote("s", "ELISA.HE", quote("ELISA.HE", "Elisa", "40"), day0); // not watched
    store->flush();

    const auto list = store->watchlist("s");
    ASSERT_EQ(list.size(), 1u);
    const WatchedQuote expected{
        "NOKIA.HE", "Nokia Oyj", "4.123", "EUR",
        "+0.041",   "+1.0%",     day0,    "/api/company/NOKIA.HE 503 Service Unavailable",
        day0 + 1min};
    EXPECT_EQ(list[0], expected);
    EXPECT_TRUE(store->priceHistory("s", "ELISA.HE").empty());

    store->saveQuote("s", "NOKIA.HE", quote("NOKIA.HE", "Nokia Oyj", "4.2"), day0 + 2min);
    store->flush();
    EXPECT_EQ(store->watchlist("s")[0].lastError, "");
    EXPECT_FALSE(store->watchlist("s")[0].errorAt);
    EXPECT_EQ(store->priceHistory("s", "NOKIA.HE"),
              (std::vector<PricePoint>{{"4.123", day0}, {"4.2", day0 + 2min}}));
}

TEST_F(StoreTest, PriceHistoryKeepsTheNewest500) {
    auto store = open();
    store->watch("s", "X");
    constexpr int total = pricePointsPerSymbol + 20;
    for (int i = 0; i < total; ++i) {
        store->saveQuote("s", "X", quote("X", "x", std::to_string(i)),
                         day0 + std::chrono::minutes(i));
    }
    store->flush();
    const auto history = store->priceHistory("s", "X");
    ASSERT_EQ(history.size(), static_cast<std::size_t>(pricePointsPerSymbol));
    EXPECT_EQ(history.front(), (PricePoint{"20", day0 + 20min}));
    EXPECT_EQ(history.back().price, std::to_string(total - 1));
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
