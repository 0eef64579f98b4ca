// What decides a notice: a price alert's crossings, quote by quote, and which new releases the
// notice choice lets through. Pure logic.
#include "company/price_alert.h"
#include "reading/notice_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace vellmore::app;

namespace {

AlertQuote quote(const char* price, const char* change = "", const char* pct = "") {
    return {QStringLiteral("Nokia Oyj"), QStringLiteral("NOKIA.HE"), QString::fromUtf8(price),
            QStringLiteral("EUR"),       QString::fromUtf8(change),  QString::fromUtf8(pct)};
}

// Runs quotes through an alert set while `first` was on show; the quotes that were told of.
std::vector<int> toldOf(AlertKind kind, double threshold, const AlertQuote& first,
                        const std::vector<AlertQuote>& quotes) {
    PriceAlert alert = newAlert(kind, threshold, first);
    std::vector<int> told;
    for (std::size_t i = 0; i < quotes.size(); ++i) {
        const AlertStep step = stepAlert(alert, quotes[i]);
        alert.side = step.side;
        if (step.crossed) told.push_back(int(i));
    }
    return told;
}

} // namespace

TEST(PriceAlert, ChangeAlertTellsOncePerPassingAndAgainOnlyAfterComingBack) {
    const auto within = quote("3.41", "-0.02", "-0.6%");
    EXPECT_EQ(toldOf(AlertKind::ChangePasses, 3, within,
                     {quote("3.30", "-0.13", "-3.8%"),   // passes: told
                      quote("3.20", "-0.23", "-6.7%"),   // still beyond: not again
                      quote("3.42", "-0.01", "-0.3 %"),  // back within
                      quote("3.55", "+0.12", "+3.5%"),   // passes the other way: told
                      quote("n/a", "n/a", "n/a"),        // unreadable: changes nothing
                      quote("3.56", "+0.13", "+3.8%")}), // still beyond
              (std::vector<int>{0, 3}));
    // Exactly at the threshold counts as passed.
    EXPECT_EQ(toldOf(AlertKind::ChangePasses, 3, within, {quote("3.5", "", "+3%")}),
              (std::vector<int>{0}));
    // Set while already beyond: what is on show is not told; the next passing is.
    EXPECT_EQ(toldOf(AlertKind::ChangePasses, 3, quote("3.1", "", "-4%"),
                     {quote("3.0", "", "-5%"), quote("3.4", "", "-1%"), quote("3.0", "", "-4%")}),
              (std::vector<int>{2}));
    // Without a percentage, the change against the price before it: 0.5 on 10 is 5 %.
    EXPECT_EQ(toldOf(AlertKind::ChangePasses, 4.9, quote("10", "0"),
                     {quote("10.5", "+0.5"), quote("10.4", "+0.4")}),
              (std::vector<int>{0}));
}

TEST(PriceAlert, PriceAlertTellsOfEveryCrossingEitherWay) {
    EXPECT_EQ(toldOf(AlertKind::PriceCrosses, 3.5, quote("3.41"),
                     {quote("3.45"),  // still below
                      quote("3.50"),  // at the line: crossed upwards
                      quote("3.70"),  // still above
                      quote("3.49"),  // crossed back down: told too
                      quote("3,48"),  // decimal comma, below
                      quote("junk"),  // unreadable
                      quote("3.6")}), // up again
              (std::vector<int>{1, 3, 6}));
    // Set before any price was readable: the first readable price only places it.
    EXPECT_EQ(toldOf(AlertKind::PriceCrosses, 3.5, quote(""), {quote("3.6"), quote("3.4")}),
              (std::vector<int>{1}));
}

TEST(PriceAlert, NoticeTextsArePlainAndSayWhatHappened) {
    const PriceAlert change{AlertKind::ChangePasses, 3, AlertSide::Beyond};
    EXPECT_EQ(alertNoticeBody(change, AlertSide::Beyond, quote("3.30", "-0.13", "-3.8%")),
              QStringLiteral("Nokia Oyj changed -3.8%, past ±3 %. Price 3.30 EUR."));
    const PriceAlert price{AlertKind::PriceCrosses, 3.5, AlertSide::Above};
    EXPECT_EQ(alertNoticeBody(price, AlertSide::Above, quote("3.52")),
              QStringLiteral("Nokia Oyj rose to or above 3.5. Price 3.52 EUR."));
    EXPECT_EQ(alertNoticeBody(price, AlertSide::Below, quote("3.4")),
              QStringLiteral("Nokia Oyj fell below 3.5. Price 3.4 EUR."));
    EXPECT_EQ(alertNoticeSummary(quote("1")), QStringLiteral("Vellmore: NOKIA.HE"));
    EXPECT_EQ(alertNote(change), QStringLiteral("alert ±3 %"));
    EXPECT_EQ(alertNote(PriceAlert{AlertKind::PriceCrosses, 1234.25, AlertSide::Unknown}),
              QStringLiteral("alert at 1234.25"));
}

TEST(PriceAlert, ThresholdReadsAsTyped) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"3", 3.0}, {" 2,5 % ", 2.5}, {"±1.5", 1.5}, {"+4%", 4.0}, {"1 234.5", 1234.5}, {"0", {}},
        {"-3", {}}, {"", {}},         {"3 EUR", {}}, {"1e3", {}},  {"%", {}},           {"±±2", {}},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(readThreshold(QString::fromUtf8(text)), value) << text;
}

TEST(NoticeChoice, WordsAreAPlainListOfWholeWords) {
    EXPECT_EQ(noticeWords(QStringLiteral(" rates, Nokia ;dividend\n,, RATES , interest  rate ")),
              (QStringList{"rates", "Nokia", "dividend", "interest rate"}));

    struct Case {
        const char* words;
        const char* title;
        bool wanted;
    };
    const Case cases[] = {
        {"rates", "Central bank holds Rates", true},         // letter case ignored
        {"rate", "Central bank holds rates", false},         // whole words only
        {"interest rate", "The interest  rate rises", true}, // words in a row
        {"interest rate", "Interest in the rate", false},
        {"r.*s", "rates rise", false},     // no pattern: "r" and "s" as words
        {"(", "Anything (at all)", false}, // no word at all: nothing
        {"", "Anything", false},           // no words: no notices
        {"Wärtsilä", "WÄRTSILÄ orders", true},
        {"dividend, nokia", "Nokia's results", true}, // any of them
    };
    for (const Case& c : cases) {
        const NoticeFilter filter(NotifyScope::Words, {}, QString::fromUtf8(c.words));
        EXPECT_EQ(filter.wanted(QStringLiteral("Label"), QString::fromUtf8(c.title), QString()),
                  c.wanted)
            << c.words << " / " << c.title;
    }
}

TEST(NoticeChoice, ScopeDecidesWhichMatcherCounts) {
    const std::vector<WatchedCompany> watched = {
        {QStringLiteral("NOKIA.HE"), QStringLiteral("Nokia Oyj")}};
    const NoticeFilter all(NotifyScope::All, {}, QString());
    const NoticeFilter companies(NotifyScope::Watched, watched, QStringLiteral("rates"));
    const NoticeFilter none(NotifyScope::Watched, {}, QString());
    EXPECT_TRUE(all.wanted(QString(), QStringLiteral("Anything"), QString()));
    EXPECT_TRUE(companies.wanted(QString(), QString(), QStringLiteral("NOKIA sells more")));
    EXPECT_FALSE(companies.wanted(QString(), QStringLiteral("Rates stay"), QString()));
    EXPECT_FALSE(none.wanted(QStringLiteral("Nokia"), QStringLiteral("Anything"), QString()));
}
