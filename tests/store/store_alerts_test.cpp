// The price alerts kept with the watchlist, the citations' look-up of kept stories, and the
// step that brings a store written by release 0.33.23 (schema version 1) up to date.
#include "store_fixture.h"

namespace vellmore::store {
namespace {

// Each test works on a store file in its own temporary folder, under this server name unless it
// needs a second one or the name inside the old file. Changes are made through the store, flushed,
// and then read back through the store or by plain SQL on the file. The flush matters for the SQL
// checks above all, since rawQuery opens a connection of its own.
const std::string server = "https://wire.example";

class AlertStore : public StoreTest {};

TEST_F(AlertStore, KeptPerWatchedSymbolReplacedAndRemovedWithTheSymbol) {
    auto s = open();
    s->watch(server, "NOKIA.HE");
    s->watch(server, "LHV1T.TL");
    // Set in the opposite order to the watching, so a list in order of setting would not pass for
    // watchlist order.
    s->setAlert(server, {"LHV1T.TL", 2, 12.5, 3});
    s->setAlert(server, {"NOKIA.HE", 1, 3, 1});
    s->setAlert(server, {"UNWATCHED", 1, 3, 1}); // not watched: nothing kept
    s->setAlert("https://other.example", {"NOKIA.HE", 1, 9, 0});
    s->flush();
    // In watchlist order, this server's only.
    EXPECT_EQ(s->alerts(server),
              (std::vector<WatchAlert>{{"NOKIA.HE", 1, 3, 1}, {"LHV1T.TL", 2, 12.5, 3}}));

    s->setAlert(server, {"NOKIA.HE", 2, 3.75, 4}); // replaces
    // Changes the last field alone: 3 becomes 4, while 2 and 12.5 stay.
    s->setAlertSide(server, "LHV1T.TL", 4);
    s->flush();
    EXPECT_EQ(s->alerts(server),
              (std::vector<WatchAlert>{{"NOKIA.HE", 2, 3.75, 4}, {"LHV1T.TL", 2, 12.5, 4}}));

    s->clearAlert(server, "NOKIA.HE");
    s->unwatch(server, "LHV1T.TL");
    s->watch(server, "LHV1T.TL"); // watched again: the old alert does not come back
    s->flush();
    EXPECT_TRUE(s->alerts(server).empty());
    // Counts the rows in the file itself, so an alert that alerts() merely left out would still
    // show here.
    EXPECT_EQ(rawQuery(file, "SELECT count(*) FROM price_alerts WHERE server = '" + server + "'"),
              "0");
}

TEST_F(AlertStore, OutOfRangeValuesAreNotKept) {
    auto s = open();
    // Watched first, so an empty list can only come from refused values, not from an unwatched
    // symbol.
    s->watch(server, "NOKIA.HE");
    // One bad value in each of these three calls: 3 in the second field, 5 in the last, infinity
    // in the third.
    s->setAlert(server, {"NOKIA.HE", 3, 1, 0});
    s->setAlert(server, {"NOKIA.HE", 1, 1, 5});
    s->setAlert(server, {"NOKIA.HE", 1, std::numeric_limits<double>::infinity(), 0});
    s->flush();
    EXPECT_TRUE(s->alerts(server).empty());
    s->setAlert(server, {"NOKIA.HE", 1, 2, 1});
    // A refused side leaves the alert as it was, with 1 in its last field.
    s->setAlertSide(server, "NOKIA.HE", -1);
    s->flush();
    EXPECT_EQ(s->alerts(server), (std::vector<WatchAlert>{{"NOKIA.HE", 1, 2, 1}}));
}

TEST_F(AlertStore, KeptAcrossRunsAndForgotten) {
    {
        // No flush in this block: closing the store at its end must be enough to keep the alert
        // for the next run.
        auto s = open();
        s->watch(server, "NOKIA.HE");
        s->setAlert(server, {"NOKIA.HE", 1, 2.5, 2});
    }
    auto s = open();
    EXPECT_EQ(s->alerts(server), (std::vector<WatchAlert>{{"NOKIA.HE", 1, 2.5, 2}}));
    s->forgetEverything();
    s->flush();
    EXPECT_TRUE(s->alerts(server).empty());
}

TEST_F(AlertStore, CitationsFindTheStoryTheyName) {
    auto s = open();
    // Story 5 has story 2's title as its label, so a look-up that also matched labels could answer
    // 5 instead of 2.
    std::vector<Story> feed = {
        {1, "Rates stay on hold", "Economy", "", "", "", ""},
        {2, "Nokia raises its outlook", "Markets", "", "", "", ""},
        {3, "A \xE2\x80\x94 B", "X \xE2\x80\x94 Y", "", "", "", ""},
        {4, "Rates stay on hold", "Economy", "", "", "", ""}, // same title, seen later
        {5, "Another story", "Nokia raises its outlook", "", "", "", ""},
    };
    s->saveFeed(server, "ee", "en", {feed[0], feed[1], feed[2]}, day0);
    // The clock and the load time both move on an hour, which makes story 4 the later of the two
    // with the same title and label.
    clock->store(day0 + std::chrono::hours(1));
    s->saveFeed(server, "ee", "en", {feed[3], feed[4]}, day0 + std::chrono::hours(1));
    s->saveFeed("https://other.example", "ee", "en", {{9, "Only elsewhere", "L", "", "", "", ""}},
                day0);
    s->flush();
    const std::vector<std::string> citations = {
        "Nokia raises its outlook",                       // the title alone
        "Markets \xE2\x80\x94 Nokia raises its outlook",  // label and title
        "Economy \xE2\x80\x94 Rates stay on hold",        // of two such stories, the later
        "X \xE2\x80\x94 Y \xE2\x80\x94 A \xE2\x80\x94 B", // separators inside label and title
        "Banks \xE2\x80\x94 Nokia raises its outlook",    // another label: none
        "nokia raises its outlook",                       // letter case counts
        "Markets",                                        // a label alone names nothing
        "Only elsewhere",                                 // another server's
        "",
        "Nokia raises its outlook%",
    };
    // One id for each citation, in the same order, with 0 for none. Cutting the fourth at its
    // first or last dash would give a label and title no story has; only the middle one gives 3.
    // The last shows that % is no wildcard.
    EXPECT_EQ(s->citedStories(server, citations),
              (std::vector<std::int64_t>{2, 2, 4, 3, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AlertStore, ReleaseStoreKeepsEveryRowWhenBroughtUpToDate) {
    // The fixture names the data folder but does not create it. The store works on a copy, so the
    // update leaves the test data as it is.
    fs::create_directories(file.parent_path());
    fs::copy_file(fs::path(VELLMORE_TEST_DATA) / "release-0.33.23.sqlite", file);
    ASSERT_EQ(rawQuery(file, "PRAGMA user_version"), "1");
    const char* tables[] = {"stories", "loads",   "load_items", "reads",
                            "seen",    "answers", "watchlist",  "prices"};
    std::vector<std::string> before;
    for (const char* t : tables)
        before.push_back(rawQuery(file, std::string("SELECT count(*) FROM ") + t));

    auto s = open();
    ASSERT_TRUE(s->available()) << s->openResult().reason;
    // Guards against a pass on a fresh store opened after the old file was set aside.
    EXPECT_TRUE(s->openResult().movedAside.empty());
    EXPECT_EQ(rawQuery(file, "PRAGMA user_version"), std::to_string(schemaVersion));
    for (std::size_t i = 0; i < std::size(tables); ++i)
        EXPECT_EQ(rawQuery(file, std::string("SELECT count(*) FROM ") + tables[i]), before[i])
            << tables[i];

    // What the release kept reads back as it wrote it.
    const std::string demo = "http://127.0.0.1:8737";
    const auto wire = s->latestWire(demo, "ee", "en");
    ASSERT_TRUE(wire);
    EXPECT_EQ(ids(wire->stories), (std::vector<std::int64_t>{101, 102, 103}));
    EXPECT_EQ(s->story(demo, 101)->Body, "The full text of the Nokia story.");
    EXPECT_EQ(s->readIds(demo, {101, 102, 103}), (std::vector<std::int64_t>{102}));
    const auto answers = s->answers(query(demo));
    // Stops the test here on a wrong count, before answers[0] is read.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].question, "How is Nokia doing?");
    const auto watched = s->watchlist(demo);
    ASSERT_EQ(watched.size(), 2u);
    EXPECT_EQ(watched[0].symbol, "NOKIA.HE");
    EXPECT_EQ(watched[0].price, "3.41");
    EXPECT_EQ(watched[1].lastError, "quote 404 Not Found");
    EXPECT_EQ(s->priceHistory(demo, "NOKIA.HE").size(), 1u);

    // And the new parts work on it.
    EXPECT_TRUE(s->alerts(demo).empty());
    // Kept because the old file already watches NOKIA.HE; an alert on an unwatched symbol would be
    // dropped.
    s->setAlert(demo, {"NOKIA.HE", 1, 3, 1});
    s->flush();
    EXPECT_EQ(s->alerts(demo), (std::vector<WatchAlert>{{"NOKIA.HE", 1, 3, 1}}));
    EXPECT_EQ(s->citedStories(demo, {"Markets \xE2\x80\x94 Nokia raises its outlook for the year",
                                     "Rates stay on hold"}),
              (std::vector<std::int64_t>{101, 103}));
}

} // namespace
} // namespace vellmore::store
