// The watchlist in the store: its order across restarts, quote errors, the price history.
#include "store_fixture.h"

namespace vellmore::store {
namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------------
// Watchlist and prices

TEST_F(StoreTest, WatchlistKeepsItsOrderAcrossRestarts) {
    struct Step {
        std::function<void(Store&)> change;
        std::vector<std::string> order;
    };
    // The steps run in turn on the same saved list, so each expected order builds on the one
    // before. Watching B twice keeps its first place. The new order C, X, A, C skips the unwatched
    // X and the second C, and B, which it does not name, goes last: C, A, B. Unwatching A and
    // watching it again puts it at the end.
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
            // This store is gone before the next one opens, so the order read back has to come
            // from what was saved, without a flush() in between.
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
    // The failed fetch comes a minute after the good one: price, change and their time stay at
    // day0, and only the error text and its time are added.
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

    // A good quote clears the error and its time. The history then holds the two good prices, as
    // the failure added no point.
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
    // Twenty quotes over the limit, so the prices "0" to "19" have to drop out and "20" becomes
    // the oldest left.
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

} // namespace
} // namespace vellmore::store
