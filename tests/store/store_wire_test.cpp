// The wire in the store: servers kept apart, saved loads with their bodies, new ids, read marks.
#include "store_fixture.h"

namespace vellmore::store {
namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------------
// Contents

TEST_F(StoreTest, ServersNeverMix) {
    auto store = open();
    // The key has to leave out the user and password: the story saved under it is looked up below
    // with the key of the plain address.
    const std::string a = serverKey("https://user:pw@a.example");
    const std::string b = serverKey("https://b.example");
    // Both servers have a story with id 1, so a lookup by id alone would return the wrong title
    // for one of them.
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
    // Without a query the answers of both servers come back; query(a) above narrows them to one.
    EXPECT_EQ(store->answers().size(), 2u);
}

TEST_F(StoreTest, SavedWireCarriesFetchedBodies) {
    auto store = open();
    // Story 1 arrives with a body, which saveStory() then replaces; story 3 gets its body from
    // setBody(), and story 2 never gets one.
    store->saveFeed("s", "ee", "et", {story(3), story(1, {}, "feed body"), story(2)}, day0);
    store->setBody("s", 3, "full body of 3");
    store->saveStory("s", story(1, {}, "full body of 1"), day0);
    // A body for an unknown id must not create a story, which the last check of this test
    // confirms.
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
    // In the second step only 4 is new, reported once though the feed lists it twice. In the
    // third, 1 returns after missing a load and is still not new, because all earlier loads count
    // and not just the last. Another language or another server starts afresh, so the known id 1
    // is new there.
    const std::vector<Step> steps = {
        {"s", "ee", "et", stories({1, 2, 3}), {1, 2, 3}, true},
        {"s", "ee", "et", stories({2, 4, 3, 4}), {4}, false},
        {"s", "ee", "et", stories({1, 2, 3, 4}), {}, false},
        {"s", "ee", "en", stories({1, 5}), {1, 5}, true},
        {"t", "ee", "et", stories({1}), {1}, true},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        // Empty until the callback runs, which tells a callback that never came from one that
        // reported no new ids. The callback writes to this local by reference, so it has to run
        // before the step ends; the check after flush() relies on that.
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
    // 200 ids for a single lookup, with marks near both ends (5 and 199), so that losing part of a
    // long list would show.
    std::vector<std::int64_t> many;
    for (std::int64_t id = 0; id < 200; ++id)
        many.push_back(id);
    {
        auto store = open();
        store->markRead("s", {5, 7}, day0);
        store->markRead("s", {150, 199}, day0);
    }
    auto store = open();
    // The answer follows the order of the ids asked for, not the order of marking, and leaves out
    // the unread 6.
    EXPECT_EQ(store->readIds("s", {7, 6, 5}), (std::vector<std::int64_t>{7, 5}));
    EXPECT_EQ(store->readIds("s", many), (std::vector<std::int64_t>{5, 7, 150, 199}));
}

} // namespace
} // namespace vellmore::store
