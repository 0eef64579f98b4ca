// The watchlist's reading of quote texts and the wire's company matching: pure logic.
#include "company/company_matcher.h"
#include "company/quote_change.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vellmore::app;

namespace {

// Pins down two pieces of logic that need no window or server. Quote texts are read as numbers,
// and the sign of the number read picks the arrow and its ink, while the text shown stays as it
// was written. Separately, a matcher built once from symbol and name pairs is given a story's
// label, title and summary and returns the symbols it finds named there. The parameterized cases
// cover number reading, and a shared fixture supplies the watchlist for most of the matching
// tests.
struct NumberCase {
    const char16_t* text;
    // Empty means the text must be refused, which is different from reading it as 0.0.
    std::optional<double> value;
};

class QuoteNumber : public ::testing::TestWithParam<NumberCase> {};

// The ASSERT ends a case when only one side has a value, so neither optional is dereferenced while
// empty.
TEST_P(QuoteNumber, ReadsWhatIsANumberAndNothingElse) {
    const NumberCase& c = GetParam();
    const auto v = readQuoteNumber(QString::fromUtf16(c.text));
    ASSERT_EQ(v.has_value(), c.value.has_value()) << QString::fromUtf16(c.text).toStdString();
    if (v) {
        EXPECT_DOUBLE_EQ(*v, *c.value);
    }
}

// A comma is a decimal mark in "12,5" (12.5) but a group separator in "1,234.5" (1234.5), where a
// dot follows. A dot needs digits on both sides, so ".5" and "5." are refused, as are exponents
// and "inf", which general number parsers often accept.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuoteNumber,
    ::testing::Values(NumberCase{u"+0.041", 0.041}, NumberCase{u"-1.2", -1.2},
                      NumberCase{u"0", 0.0}, NumberCase{u" 12.50 ", 12.5},
                      NumberCase{u"\u22120.8", -0.8}, // minus sign
                      NumberCase{u"12,5", 12.5},      // decimal comma
                      NumberCase{u"1,234.5", 1234.5}, NumberCase{u"1 234.5", 1234.5},
                      NumberCase{u"n/a", std::nullopt}, NumberCase{u"", std::nullopt},
                      NumberCase{u"+", std::nullopt}, NumberCase{u"1.2.3", std::nullopt},
                      NumberCase{u"12 EUR", std::nullopt}, NumberCase{u"1e3", std::nullopt},
                      NumberCase{u"--1", std::nullopt}, NumberCase{u".5", std::nullopt},
                      NumberCase{u"5.", std::nullopt}, NumberCase{u"inf", std::nullopt}));

// Direction follows the value, not the first character: "-0.00" is Flat despite its minus, and
// "0.50" is Up without a plus. An empty percentage drops the parentheses too.
TEST(ChangeArrow, ComesFromTheSignOfTheChangeAndTheTextStaysAsWritten) {
    struct Case {
        const char* change;
        const char* pct;
        Direction direction;
        const char* text;
    };
    const Case cases[] = {
        {"+0.041", "+1.2%", Direction::Up, "▲ +0.041 (+1.2%)"},
        {"-1.2", "-0.9", Direction::Down, "▼ -1.2 (-0.9)"},
        {"0", "0.00%", Direction::Flat, "= 0 (0.00%)"},
        {"-0.00", "", Direction::Flat, "= -0.00"},
        {"n/a", "n/a", Direction::Unknown, "n/a (n/a)"},
        {"", "", Direction::Unknown, ""},
        {"0.50", "", Direction::Up, "▲ 0.50"},
    };
    for (const Case& c : cases) {
        const QString change = QString::fromUtf8(c.change);
        EXPECT_EQ(changeDirection(change), c.direction) << c.change;
        EXPECT_EQ(changeText(change, QString::fromUtf8(c.pct)).toStdString(), c.text);
    }
}

// 4.5 is the WCAG minimum contrast for normal-size text, required here against both backgrounds.
TEST(ChangeInk, ReadsOnTheInkBackgrounds) {
    const QColor window(0xF6, 0xF1, 0xE7), table(0xFF, 0xFA, 0xF2);
    for (Direction d : {Direction::Up, Direction::Down}) {
        const QColor ink = changeInk(d);
        // Checked first because an invalid QColor has black's components and could pass the
        // contrast checks.
        ASSERT_TRUE(ink.isValid());
        EXPECT_GE(contrastRatio(ink, window), 4.5) << ink.name().toStdString();
        EXPECT_GE(contrastRatio(ink, table), 4.5) << ink.name().toStdString();
    }
    EXPECT_NE(changeInk(Direction::Up), changeInk(Direction::Down));
    EXPECT_FALSE(changeInk(Direction::Flat).isValid());
    EXPECT_FALSE(changeInk(Direction::Unknown).isValid());
    // The ratio itself, against known values.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    // This grey falls just short of 4.5, so a slightly wrong formula would show here.
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
}

// ".HE" stays whole, since cutting the suffix would leave an empty stem.
TEST(SymbolStem, DropsTheExchangeSuffix) {
    EXPECT_EQ(symbolStem(QStringLiteral("NOKIA.HE")), QStringLiteral("NOKIA"));
    EXPECT_EQ(symbolStem(QStringLiteral("LHV1T.TL")), QStringLiteral("LHV1T"));
    EXPECT_EQ(symbolStem(QStringLiteral("ABB")), QStringLiteral("ABB"));
    EXPECT_EQ(symbolStem(QStringLiteral(".HE")), QStringLiteral(".HE"));
}

// The order of these entries matters: results come back in it. Either the full name or the stem is
// enough for a match.
class Matcher : public ::testing::Test {
  protected:
    Matcher()
        : matcher({{QStringLiteral("NOKIA.HE"), QStringLiteral("Nokia Oyj")},
                   {QStringLiteral("LHV1T.TL"), QStringLiteral("LHV Group")},
                   {QStringLiteral("WRT1V.HE"), QStringLiteral("Wärtsilä")},
                   {QStringLiteral("A.ST"), QString()},         // a one-letter stem names nothing
                   {QStringLiteral("KNEBV.HE"), QString()}}) {} // no name yet: the stem

    // The three texts are passed separately, so a test can place words in just one of them.
    QStringList m(const char* label, const char* title = "", const char* summary = "") const {
        return matcher.match(QString::fromUtf8(label), QString::fromUtf8(title),
                             QString::fromUtf8(summary));
    }

    CompanyMatcher matcher;
};

// An apostrophe or hyphen ends a word, so "Nokia's" and "Nokia-led" match, while "Nokiantie"
// merely starts with the name and does not.
TEST_F(Matcher, WholeWordsWithoutRegardToCase) {
    const QStringList nokia{QStringLiteral("NOKIA.HE")};
    EXPECT_EQ(m("Nokia's results beat forecasts"), nokia);
    EXPECT_EQ(m("", "NOKIA OYJ raises guidance"), nokia);
    EXPECT_EQ(m("", "", "Shares of nokia oyj rose."), nokia);
    EXPECT_EQ(m("Markets", "Nokia-led rally"), nokia);
    EXPECT_EQ(m("Traffic", "Roadworks on Nokiantie close two lanes"), QStringList());
    EXPECT_EQ(m("Traffic", "Nokiantie", "Nokian Tyres"), QStringList());
    EXPECT_EQ(m("", "Nokia Oyjx"), nokia); // the stem still names it
    EXPECT_EQ(m("", "WÄRTSILÄ orders"), QStringList{QStringLiteral("WRT1V.HE")});
    EXPECT_EQ(m("", "Wärtsiläinen"), QStringList());
    EXPECT_EQ(m("", "Kone: knebv up"), QStringList{QStringLiteral("KNEBV.HE")});
    EXPECT_EQ(m("A day in markets", "a"), QStringList());
}

// Extra spaces or a comma between the words of a name are ignored, but a label ending in "LHV"
// does not join a title starting with "Group".
TEST_F(Matcher, NamesOfSeveralWordsMatchInARowAndNeverAcrossTexts) {
    const QStringList lhv{QStringLiteral("LHV1T.TL")};
    EXPECT_EQ(m("", "LHV  group profit"), lhv);
    EXPECT_EQ(m("", "lhv, group"), lhv);
    // "LHV" alone is neither the name nor the stem ("LHV1T").
    EXPECT_EQ(m("LHV", "Group results"), QStringList());
    EXPECT_EQ(m("", "LHV1T dips"), lhv);
}

TEST_F(Matcher, SeveralCompaniesInWatchlistOrderEachOnce) {
    // The texts name Wärtsilä first and Nokia twice, yet the result follows the fixture's order
    // with Nokia once. The parentheses keep the macro from splitting the braced list at its
    // commas.
    EXPECT_EQ(m("Wärtsilä and Nokia", "Nokia again", "LHV Group too"),
              (QStringList{QStringLiteral("NOKIA.HE"), QStringLiteral("LHV1T.TL"),
                           QStringLiteral("WRT1V.HE")}));
}

// An empty watchlist must match no story, rather than let every story through.
TEST(MatcherEmpty, MatchesNothing) {
    const CompanyMatcher none({});
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.match(QStringLiteral("Nokia"), {}, {}).isEmpty());
}

} // namespace
