// The store's search and kept stories: the migration of a file written by the previous release,
// the index following every write, hostile query text, filters, and kept stories surviving
// pruning and (when asked) Forget.
#include "store_fixture.h"

#include <sqlite3.h>

#include <set>
#include <thread>

namespace vellmore::store {
namespace {

using namespace std::chrono_literals;

const std::string srv = "https://h";

std::int64_t toMsForTest(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::vector<std::int64_t> foundIds(const SearchResults& r) {
    std::vector<std::int64_t> out;
    for (const FoundStory& f : r.stories)
        out.push_back(f.story.ID);
    return out;
}

StorySearch words(std::string text, std::string server = srv) {
    StorySearch q;
    q.server = std::move(server);
    q.text = std::move(text);
    return q;
}

Story full(std::int64_t id, std::string title, std::string label, std::string summary,
           std::string body = {}) {
    return {id,    std::move(title), std::move(label), std::move(summary),
            "pub", "09:00",          std::move(body)};
}

// The library the program links has the full-text engine the index needs.
TEST(SqliteLibrary, HasFts5) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    bool fts5 = false;
    sqlite3_exec(
        db, "PRAGMA compile_options",
        [](void* out, int, char** values, char**) {
            if (values[0] && std::string(values[0]) == "ENABLE_FTS5")
                *static_cast<bool*>(out) = true;
            return 0;
        },
        &fts5, nullptr);
    sqlite3_close(db);
    EXPECT_TRUE(fts5);
}

// A store written by the release before the index (schema 1, kept in the test data): every row
// stays, the stories become searchable (full text where it was fetched), first-seen times come
// from their loads, nothing is kept, and the file says version 2.
TEST_F(StoreTest, MigratesAStoreOfThePreviousReleaseKeepingEveryRow) {
    fs::create_directories(file.parent_path());
    fs::copy_file(fs::path(VELLMORE_STORE_DATA) / "store-v1.sqlite", file);
    ASSERT_EQ(rawQuery(file, "PRAGMA user_version"), "1");
    const char* counts = "SELECT (SELECT count(*) FROM stories) || '/' || (SELECT count(*) FROM "
                         "loads) || '/' || (SELECT count(*) FROM load_items) || '/' || (SELECT "
                         "count(*) FROM reads) || '/' || (SELECT count(*) FROM seen) || '/' || "
                         "(SELECT count(*) FROM answers) || '/' || (SELECT count(*) FROM "
                         "watchlist) || '/' || (SELECT count(*) FROM prices)";
    const std::string before = rawQuery(file, counts);
    const std::string server = serverKey("http://127.0.0.1:8737");
    {
        auto store = open();
        ASSERT_TRUE(store->available()) << store->openResult().reason;
        EXPECT_TRUE(store->openResult().movedAside.empty());
        EXPECT_EQ(rawQuery(file, counts), before);
        EXPECT_EQ(rawQuery(file, "PRAGMA user_version"), std::to_string(schemaVersion));

        EXPECT_EQ(foundIds(store->search(words("rotterdam", server))),
                  std::vector<std::int64_t>{101});
        // Only in the fetched full text of 101.
        EXPECT_EQ(foundIds(store->search(words("operator", server))),
                  std::vector<std::int64_t>{101});
        // Only in the feed body of 102.
        EXPECT_EQ(foundIds(store->search(words("board proposes", server))),
                  std::vector<std::int64_t>{102});
        // The other server's story 101 is not this server's.
        EXPECT_TRUE(store->search(words("another", server)).stories.empty());
        EXPECT_EQ(foundIds(store->search(words("another", "https://other.example"))),
                  std::vector<std::int64_t>{101});
        // Newest first: 201 arrived two hours after the Estonian load; 101 and 102 came together.
        EXPECT_EQ(foundIds(store->search(words("in", server))),
                  (std::vector<std::int64_t>{201, 103}));
        EXPECT_EQ(foundIds(store->search(words("the", server))),
                  (std::vector<std::int64_t>{102, 101}));
        StorySearch kept = words("", server);
        kept.onlyKept = true;
        EXPECT_TRUE(store->search(kept).stories.empty());
        EXPECT_TRUE(store->keptIds(server).empty());
        EXPECT_TRUE(store->latestWire(server, "ee", "en"));
        EXPECT_EQ(store->answers().size(), 1u);
        EXPECT_EQ(store->watchlist(server).size(), 1u);
        EXPECT_EQ(store->readIds(server, {101, 102}), std::vector<std::int64_t>{101});
    }
    // Written at 09:00 on 18 December 2026 (UTC), the Finnish load two hours later.
    const auto at = [](int hour) {
        return std::to_string(
            toMsForTest(TimePoint(std::chrono::sys_days(std::chrono::year{2026} / 12 / 18)) +
                        std::chrono::hours(hour)));
    };
    EXPECT_EQ(rawQuery(file, "SELECT group_concat(id || ':' || first_seen, ' ') FROM (SELECT id, "
                             "first_seen FROM stories WHERE server = 'http://127.0.0.1:8737' "
                             "ORDER BY id)"),
              "101:" + at(9) + " 102:" + at(9) + " 103:" + at(9) + " 201:" + at(11));
}

// Whatever is typed is text: quotes, operators, column filters, prefixes, a 400-character word
// and a word of punctuation alone never change what is searched, and never fail.
TEST_F(StoreTest, HostileQueryTextIsSearchedAsText) {
    auto store = open();
    store->saveFeed(srv, "ee", "en",
                    {full(1, "NEAR the harbour", "Ports", "S&P rises"),
                     full(2, "title: Nokia", "Telecom", "Quotes \"inside\" here"),
                     full(3, "Plain story", "Misc", "nothing to see", std::string(400, 'x'))},
                    day0);
    store->flush();
    const std::vector<std::pair<std::string, std::vector<std::int64_t>>> cases = {
        {"\"", {}},
        {"\"harbour", {1}},
        {"harbour\"", {1}},
        {"NEAR(harbour nokia)", {}},
        {"near", {1}},
        {"harbour OR nokia", {}},
        {"title:nokia", {2}},
        {"label:Ports", {}},
        {"{title}: plain", {}},
        {"nok*", {2}},
        {"-nokia", {2}},
        {"+nokia", {2}},
        {"^plain", {3}},
        {"s&p", {1}},
        {"(", {}},
        {"*", {}},
        {"AND", {}},
        {"\"inside\"", {2}},
        {std::string(400, 'x'), {3}},
        {std::string(400, 'y'), {}},
        {"harbour )", {1}},
    };
    for (const auto& [text, expected] : cases) {
        const SearchResults r = store->search(words(text));
        EXPECT_EQ(foundIds(r), expected) << text;
        EXPECT_FALSE(r.cancelled) << text;
    }
    EXPECT_EQ(matchExpression({"a\"b", "c"}, true), "\"a\"\"b\" \"c\"*");
    EXPECT_EQ(matchExpression({"x"}, false, {"lhv group", "--"}),
              "\"x\" AND ({title label summary} : (\"lhv group\"))");
    EXPECT_EQ(searchWords("  \"  x\ty  -- "), (std::vector<std::string>{"x", "y"}));
}

// The index follows the writes: a feed's stories, a fetched body, a changed title, and a story
// pruned away; letter case and diacritics do not matter; the last word matches as a prefix while
// typing and as a whole word after a space.
TEST_F(StoreTest, TheIndexFollowsEveryWrite) {
    auto store = open();
    store->saveFeed(srv, "ee", "en", {full(1, "Café owners meet", "City", "Small firms")}, day0);
    store->flush();
    EXPECT_EQ(foundIds(store->search(words("CAFE"))), std::vector<std::int64_t>{1});
    EXPECT_EQ(foundIds(store->search(words("own"))), std::vector<std::int64_t>{1});
    EXPECT_TRUE(store->search(words("own ")).stories.empty());
    EXPECT_TRUE(store->search(words("espresso")).stories.empty());

    store->setBody(srv, 1, "They talked about espresso prices.");
    store->flush();
    const SearchResults r = store->search(words("espresso"));
    ASSERT_EQ(foundIds(r), std::vector<std::int64_t>{1});
    EXPECT_EQ(r.stories[0].story.Body, "They talked about espresso prices.");

    // The same feed again changes nothing; a new title replaces the old one in the index.
    store->saveFeed(srv, "ee", "en", {full(1, "Café owners meet", "City", "Small firms")}, day0);
    store->saveFeed(srv, "ee", "en", {full(1, "Bakers meet", "City", "Small firms")}, day0);
    store->flush();
    EXPECT_TRUE(store->search(words("owners")).stories.empty());
    EXPECT_EQ(foundIds(store->search(words("bakers"))), std::vector<std::int64_t>{1});
    EXPECT_EQ(foundIds(store->search(words("espresso"))), std::vector<std::int64_t>{1});

    // Pruned by age: gone from the index as well.
    store->saveFeed(srv, "ee", "en", {full(2, "Later story", "City", "x")}, day0 + 24h * 61);
    clock->store(day0 + 24h * 61);
    store->pruneNow();
    store->flush();
    EXPECT_TRUE(store->search(words("bakers")).stories.empty());
    EXPECT_EQ(rawQuery(file, "SELECT count(*) FROM story_search"), "1");
    EXPECT_EQ(rawQuery(file, "INSERT INTO story_search(story_search, rank) "
                             "VALUES('integrity-check', 0); SELECT 'ok'"),
              "ok");
}

// Market, language, time and "only kept", newest first by when a story was first seen, and the
// total beyond the limit.
TEST_F(StoreTest, FiltersAndOrder) {
    auto store = open();
    store->saveFeed(srv, "ee", "et",
                    {full(1, "Port news", "A", "x"), full(2, "Port rates", "A", "x")}, day0);
    store->saveFeed(srv, "fi", "fi",
                    {full(3, "Port of Helsinki", "A", "x"), full(1, "Port news", "A", "x")},
                    day0 + 2h);
    store->saveFeed(srv, "ee", "en", {full(4, "Port closes", "A", "x")}, day0 + 24h * 8);
    store->setKept(srv, full(2, "Port rates", "A", "x"), true, day0 + 3h);
    store->flush();
    struct Case {
        std::string name;
        std::function<void(StorySearch&)> set;
        std::vector<std::int64_t> expected;
    };
    const std::vector<Case> cases = {
        {"all", [](StorySearch&) {}, {4, 3, 2, 1}},
        {"market ee", [](StorySearch& q) { q.market = "ee"; }, {4, 2, 1}},
        {"market fi", [](StorySearch& q) { q.market = "fi"; }, {3, 1}},
        {"lang et", [](StorySearch& q) { q.lang = "et"; }, {2, 1}},
        {"ee and en",
         [](StorySearch& q) {
             q.market = "ee";
             q.lang = "en";
         },
         {4}},
        {"7 days", [](StorySearch& q) { q.since = day0 + 24h * 2; }, {4}},
        {"only kept", [](StorySearch& q) { q.onlyKept = true; }, {2}},
        {"only kept, no words",
         [](StorySearch& q) {
             q.onlyKept = true;
             q.text.clear();
         },
         {2}},
        {"nothing asked", [](StorySearch& q) { q.text = "  "; }, {}},
    };
    for (const Case& c : cases) {
        StorySearch q = words("port");
        c.set(q);
        EXPECT_EQ(foundIds(store->search(q)), c.expected) << c.name;
    }
    StorySearch limited = words("port");
    limited.limit = 2;
    const SearchResults r = store->search(limited);
    EXPECT_EQ(foundIds(r), (std::vector<std::int64_t>{4, 3}));
    EXPECT_EQ(r.total, 4);
    EXPECT_FALSE(r.stories[0].kept);
    EXPECT_TRUE(store->search(words("rates")).stories.at(0).kept);
}

// "Mentions": the names narrow the search to titles, labels and summaries naming them, and the
// caller's exact rule decides.
TEST_F(StoreTest, MentionsNarrowToNamedCompanies) {
    auto store = open();
    store->saveFeed(srv, "ee", "en",
                    {full(1, "Nokia wins a deal", "Telecom", "x"),
                     full(2, "Deal season", "M", "x", "Nokia only in the body"),
                     full(3, "LHV Group dividend", "Banks", "deal"),
                     full(4, "Group deal for LHV", "Banks", "x")},
                    day0);
    store->flush();
    StorySearch q = words("deal");
    q.mentions = {"nokia", "lhv group"};
    EXPECT_EQ(foundIds(store->search(q)), (std::vector<std::int64_t>{3, 1}));
    q.accept = [](const Story& s) { return s.Title.find("Nokia") != std::string::npos; };
    const SearchResults r = store->search(q);
    EXPECT_EQ(foundIds(r), std::vector<std::int64_t>{1});
    EXPECT_EQ(r.total, 1);
    q.text.clear(); // a listing of mentions alone
    EXPECT_EQ(foundIds(store->search(q)), std::vector<std::int64_t>{1});
}

// A kept story outlives pruning by age and by size, with the market that showed it; un-keeping
// lets it go. Keeping a story the store never saw saves it first.
TEST_F(StoreTest, KeptStoriesAreNeverPruned) {
    Options o = options();
    o.sizeCapBytes = 200 * 1024;
    auto store = Store::open(o);
    std::vector<Story> big;
    for (int i = 1; i <= 60; ++i)
        big.push_back(full(i, "Old story " + std::to_string(i), "L", "s", std::string(8000, 'q')));
    store->saveFeed(srv, "ee", "en", big, day0);
    store->setKept(srv, big[0], true, day0);
    store->setKept(srv, full(900, "Never listed", "L", "from a notice"), true, day0);
    store->flush();
    EXPECT_EQ(store->keptIds(srv), (std::vector<std::int64_t>{900, 1}));

    // Two months on, a new feed: the old stories go by age and size, the kept ones stay.
    clock->store(day0 + 24h * 70);
    store->saveFeed(srv, "ee", "en", {full(100, "New", "L", "s")}, day0 + 24h * 70);
    store->pruneNow();
    store->flush();
    EXPECT_TRUE(store->story(srv, 1));
    EXPECT_TRUE(store->story(srv, 900));
    EXPECT_FALSE(store->story(srv, 2));
    StorySearch q = words("old");
    q.market = "ee";
    EXPECT_EQ(foundIds(store->search(q)), std::vector<std::int64_t>{1});

    store->setKept(srv, full(1, "", "", ""), false, day0 + 24h * 70);
    store->pruneNow();
    store->flush();
    EXPECT_FALSE(store->story(srv, 1));
    EXPECT_EQ(store->keptIds(srv), std::vector<std::int64_t>{900});
}

// Forget forgets everything unless told to keep the kept stories; then only they stay, still
// found by the search (after the compaction) and still kept.
TEST_F(StoreTest, ForgetKeepsKeptStoriesOnlyWhenAsked) {
    for (ForgetKeeps keeps : {ForgetKeeps::Nothing, ForgetKeeps::KeptStories}) {
        auto store = open();
        std::vector<Story> feed;
        for (int i = 1; i <= 50; ++i)
            feed.push_back(
                full(i, "Story " + std::to_string(i), "L", "harbour", std::string(3000, 'z')));
        store->saveFeed(srv, "ee", "en", feed, day0);
        store->setKept(srv, feed[40], true, day0);
        store->markRead(srv, {41}, day0);
        store->saveAnswer({0, srv, "q", "en", day0, "a", AnswerOutcome::Finished});
        store->flush();
        store->forgetEverything(keeps);
        store->flush();
        EXPECT_TRUE(store->answers().empty());
        EXPECT_TRUE(store->readIds(srv, {41}).empty());
        EXPECT_FALSE(store->latestWire(srv, "ee", "en"));
        EXPECT_FALSE(store->story(srv, 1));
        if (keeps == ForgetKeeps::Nothing) {
            EXPECT_FALSE(store->story(srv, 41));
            EXPECT_TRUE(store->search(words("harbour")).stories.empty());
            EXPECT_TRUE(store->keptIds(srv).empty());
        } else {
            EXPECT_TRUE(store->story(srv, 41));
            StorySearch q = words("harbour");
            q.market = "ee";
            EXPECT_EQ(foundIds(store->search(q)), std::vector<std::int64_t>{41});
            EXPECT_EQ(store->keptIds(srv), std::vector<std::int64_t>{41});
            EXPECT_EQ(rawQuery(file, "SELECT count(*) FROM story_search"), "1");
            store->forgetEverything(ForgetKeeps::Nothing);
            store->flush();
        }
        store.reset();
        fs::remove_all(file.parent_path());
    }
}

// A search stopped from another thread ends at once, marked cancelled.
TEST_F(StoreTest, ASearchStopsWhenAsked) {
    auto store = open();
    std::vector<Story> feed;
    for (int i = 1; i <= 2000; ++i)
        feed.push_back(full(i, "market story", "L", "market"));
    store->saveFeed(srv, "ee", "en", feed, day0);
    store->flush();
    std::stop_source stop;
    stop.request_stop();
    const SearchResults r = store->search(words("market"), stop.get_token());
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(store->search(words("market")).total, 2000);
}

} // namespace
} // namespace vellmore::store
