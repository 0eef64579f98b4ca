// Vavavud answers in the store: literal search newest first, ids handed back.
#include "store_fixture.h"

namespace vellmore::store {
namespace {

using namespace std::chrono_literals;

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
        // Saved a minute apart, so newest first is exactly the reverse of this list.
        store->saveAnswer({0, "s", saved[i].first, "en", day0 + std::chrono::minutes(i),
                           saved[i].second, AnswerOutcome::Stopped});
    }
    store->flush();

    // Question and answer text are both searched, whatever the letter case. As a wildcard, "50%"
    // would also find the Sampo answer and "%" all four; taken literally, each finds only the text
    // with a percent sign. The quote and OR would match everything if they were pasted into the
    // SQL.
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
    // latest is the test's own copy, so its id can still be asked for after the delete.
    EXPECT_FALSE(store->answer(latest[0].id));
    store->deleteAllAnswers();
    store->flush();
    EXPECT_TRUE(store->answers().empty());
}

TEST_F(StoreTest, SaveAnswerHandsBackItsId) {
    auto store = open();
    // Starts at 0 so that a callback that never ran is caught by the check below.
    std::int64_t id = 0;
    store->saveAnswer(
        {0, "s", "q", "et", day0, "shown text\n1. label — title", AnswerOutcome::CutOff},
        [&](std::int64_t got) { id = got; });
    // The callback must have run by the time flush returns, because id is read right after it.
    store->flush();
    ASSERT_NE(id, 0);
    const auto a = store->answer(id);
    ASSERT_TRUE(a);
    // The line break and the dash must come back unchanged.
    EXPECT_EQ(a->text, "shown text\n1. label — title");
    EXPECT_EQ(a->lang, "et");
    EXPECT_EQ(a->at, day0);
    EXPECT_EQ(a->outcome, AnswerOutcome::CutOff);
}

} // namespace
} // namespace vellmore::store
