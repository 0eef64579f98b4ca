/*
 * Checks command-line parsing in process by calling the parsing functions directly on tables of
 * inputs and expected results. The usage text is pinned literally in one test, so the help and
 * error tests can build their expected output by calling usage() themselves. The parser tests are
 * split by the three outcomes Run, Help and Error, while durations, window sizes and quoting are
 * tested on their own helpers, where range limits and malformed input are easier to cover. The
 * tests share only a constant program path and a small helper that puts it in front of the
 * arguments, so they can run in any order.
 */
#include "window/cmdline.h"

#include "client/client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vellmore::app::CommandLine;
using vellmore::app::parseCommandLine;
using vellmore::app::parseDuration;
using vellmore::app::parseSize;
using vellmore::app::quoteText;
using vellmore::app::usage;
using Kind = CommandLine::Kind;

// Stands in for argv[0]. The literal usage text in the first test repeats this path, so the two
// must change together.
const std::string program = "/opt/vellmore/bin/vellmore";

// Takes the vector by value, so inserting the program name changes a copy and the case tables keep
// only the arguments under test.
std::vector<std::string> withProgram(std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return args;
}

TEST(UsageTest, ListsEveryOptionAlphabeticallyWithKindAndText) {
    // The text is compared byte for byte: an option line starts with two spaces, its description
    // with four spaces and a tab. The default URL comes from the client's own constant, so
    // changing that constant does not break this test.
    const std::string expected = "Usage of /opt/vellmore/bin/vellmore:\n"
                                 "  -ask string\n"
                                 "    \topen Research and ask this question\n"
                                 "  -base string\n"
                                 "    \tVellmore server URL (default " +
                                 std::string(vellmore::defaultBaseURL) +
                                 ")\n"
                                 "  -exit duration\n"
                                 "    \tquit after this duration (used for screenshots)\n"
                                 "  -window string\n"
                                 "    \twindow size WxH, for example 390x844\n";
    EXPECT_EQ(usage(program), expected);
    // "Usage of v:\n" is exactly 12 characters long, so this compares the whole first line and
    // shows that the name is taken from the argument.
    EXPECT_EQ(usage("v").substr(0, 12), "Usage of v:\n");
}

// Covers input that must lead to a normal run, including odd but legal forms: one or two dashes, a
// value after "=" or in the next argument, repeated options, and everything that ends option
// parsing early.
TEST(CommandLineTest, AcceptedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        // What the options hold afterwards.
        std::string window;
        std::string base;
        // Seconds literals convert to nanoseconds without loss, so "1.5h" can be written as 5400s.
        // An absent -exit is expected as zero, the same value an explicit "0s" would give.
        std::chrono::nanoseconds exit;
        std::string ask;
    };
    const std::vector<Case> cases = {
        {{}, "", "", 0s, ""},
        {{"-window", "390x844"}, "390x844", "", 0s, ""},
        {{"--window", "390x844"}, "390x844", "", 0s, ""},
        {{"-window=390x844"}, "390x844", "", 0s, ""},
        {{"--window=390x844"}, "390x844", "", 0s, ""},
        {{"-base="}, "", "", 0s, ""},
        {{"-base=", "-ask", "q"}, "", "", 0s, "q"},
        // "=" splits at the first one only; the value keeps later ones.
        {{"-base=http://h/?a=b"}, "", "http://h/?a=b", 0s, ""},
        // The next argument is the value, whatever it looks like.
        {{"-ask", "-window"}, "", "", 0s, "-window"},
        {{"-ask", "--"}, "", "", 0s, "--"},
        {{"-ask", "-h"}, "", "", 0s, "-h"},
        {{"-base", "", "-window", "390x844"}, "390x844", "", 0s, ""},
        {{"-exit", "-1s"}, "", "", -1s, ""},
        {{"-ask", "  what moved oil?  "}, "", "", 0s, "  what moved oil?  "},
        // Last value wins, whichever spelling gave it.
        {{"-window", "800x600", "--window=390x844"}, "390x844", "", 0s, ""},
        {{"-exit=1m", "-exit", "90s"}, "", "", 90s, ""},
        {{"-base", "http://a", "-ask", "q", "-exit", "1.5h", "-window", "200x200"},
         "200x200",
         "http://a",
         5400s,
         "q"},
        // "--" ends the options and is dropped; what follows is not read.
        {{"--", "-window", "800x600"}, "", "", 0s, ""},
        {{"-ask", "q", "--", "-bogus"}, "", "", 0s, "q"},
        // The first non-option ends the options; the rest is ignored, errors included.
        {{"extra", "-window", "800x600"}, "", "", 0s, ""},
        {{"-", "-window", "800x600"}, "", "", 0s, ""},
        {{"", "-window", "800x600"}, "", "", 0s, ""},
        {{"-ask", "q", "extra", "-help"}, "", "", 0s, "q"},
        {{"-ask", "q", "x", "-bogus", "---"}, "", "", 0s, "q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLine result = parseCommandLine(withProgram(c.args));
        // A run carries no text and exit code 0, so a stray message fails here even when the
        // options are right.
        EXPECT_EQ(result.kind, Kind::Run);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.text, "");
        EXPECT_EQ(result.options.window, c.window);
        EXPECT_EQ(result.options.base, c.base);
        EXPECT_EQ(result.options.exit, c.exit);
        EXPECT_EQ(result.options.ask, c.ask);
    }
}

TEST(CommandLineTest, HelpRequestsPrintUsageAloneAndExitZero) {
    // The last row shows that parsing stops at the help request: -window is consumed first, -h
    // then ends the parse, and the unknown -bogus after it raises no error. "-help=yes" shows that
    // a value given to help is accepted.
    const std::vector<std::vector<std::string>> cases = {
        {"-h"},  {"-help"},     {"--help"},
        {"--h"}, {"-help=yes"}, {"-window", "800x600", "-h", "-bogus"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CommandLine result = parseCommandLine(withProgram(args));
        EXPECT_EQ(result.kind, Kind::Help);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.text, usage(program));
    }
}

TEST(CommandLineTest, ErrorsPrintTheMessageThenUsageAndExitTwo) {
    struct Case {
        std::vector<std::string> args;
        // Only the message line, without its newline or the usage text, which the check below
        // appends. Option names appear with a single dash even when the user typed two, as in the
        // "--exit" row.
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"---x"}, "bad flag syntax: ---x"},
        {{"---"}, "bad flag syntax: ---"},
        {{"-=x"}, "bad flag syntax: -=x"},
        {{"--=window"}, "bad flag syntax: --=window"},
        {{"-="}, "bad flag syntax: -="},
        {{"-Window", "800x600"}, "flag provided but not defined: -Window"},
        {{"-bogus=1"}, "flag provided but not defined: -bogus"},
        {{"-HELP"}, "flag provided but not defined: -HELP"},
        {{"-window"}, "flag needs an argument: -window"},
        {{"-ask", "q", "--exit"}, "flag needs an argument: -exit"},
        {{"-exit", "5"}, "invalid value \"5\" for flag -exit: parse error"},
        {{"-exit="}, "invalid value \"\" for flag -exit: parse error"},
        {{"--exit", "2 s"}, "invalid value \"2 s\" for flag -exit: parse error"},
        {{"-exit", "soon\t\"now\""},
         "invalid value \"soon\\t\\\"now\\\"\" for flag -exit: parse error"},
        {{"-exit", "9223372036854775808ns"},
         "invalid value \"9223372036854775808ns\" for flag -exit: parse error"},
        // Parsing stops at the first error.
        {{"-bogus", "-exit", "5"}, "flag provided but not defined: -bogus"},
        {{"-exit", "5", "-bogus"}, "invalid value \"5\" for flag -exit: parse error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLine result = parseCommandLine(withProgram(c.args));
        EXPECT_EQ(result.kind, Kind::Error);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.text, c.message + "\n" + usage(program));
    }
}

TEST(DurationTest, ValidDurations) {
    // Durations are signed 64-bit nanoseconds, and the negative side reaches one further than the
    // positive. The table therefore accepts -9223372036854775808ns, while the invalid list refuses
    // the same number without its sign.
    constexpr auto maxNs = std::numeric_limits<std::int64_t>::max();
    constexpr auto minNs = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::string text;
        std::int64_t nanoseconds;
    };
    // Units add up: "1h2m3s4ms5us6ns" is 3600 + 120 + 3 = 3723 seconds, then 004, 005 and 006 for
    // the smaller units. Both Unicode characters used as a micro sign, U+00B5 and U+03BC, must
    // work like "us".
    const std::vector<Case> cases = {
        {"0", 0},
        {"+0", 0},
        {"-0", 0},
        {"0s", 0},
        {"90s", 90'000'000'000},
        {"1m30s", 90'000'000'000},
        {"1.5h", 5'400'000'000'000},
        {"-1.5h", -5'400'000'000'000},
        {"+2s", 2'000'000'000},
        {"250ms", 250'000'000},
        {"7ns", 7},
        {"3us", 3'000},
        {"3\u00B5s", 3'000},
        {"3\u03BCs", 3'000},
        {"1h2m3s4ms5us6ns", 3'723'004'005'006},
        {"1s1s", 2'000'000'000},
        {".5s", 500'000'000},
        {"1.s", 1'000'000'000},
        {"0.000000001s", 1},
        {"0.0000000019s", 1}, // fractions of a nanosecond are cut off
        {"1.0000000000000000000000000001h", 3'600'000'000'000},
        {"0.1h", 360'000'000'000},
        {"0.01666666666666666666666667m", 1'000'000'000},
        {"00090s", 90'000'000'000},
        {"9223372036854775807ns", maxNs},
        {"-9223372036854775808ns", minNs},
        {"9223372036.854775807s", maxNs},
        {"2562047h47m16.854775807s", maxNs},
        {"-2562047h47m16.854775808s", minNs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = parseDuration(c.text);
        // ASSERT rather than EXPECT, because the next line dereferences the optional. A failure
        // here ends the test, so later rows are not run.
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->count(), c.nanoseconds);
    }
}

TEST(DurationTest, InvalidDurations) {
    // A bare number needs a unit unless it is a single "0", so "00" fails. In
    // "9223372036854775807ns1ns" both parts fit but their sum does not. 5124095576030431h is 16
    // seconds short of 2^64 seconds, so wrapping 64-bit arithmetic would turn it into a
    // harmless-looking -16 s; overflow has to be caught before multiplying.
    const std::vector<std::string> cases = {
        "",
        "5",
        "-5",
        "+",
        "-",
        "00",
        "s",
        ".s",
        "1..5s",
        ".",
        "-.s",
        "1.5",
        "1s5",
        "1 s",
        " 1s",
        "1s ",
        "1S",
        "1sec",
        "1d",
        "1e3s",
        "--1s",
        "+-1s",
        "1s-1s",
        "0x10s",
        "1\xC2s", // a broken micro sign
        "9223372036854775808ns",
        "-9223372036854775809ns",
        "9223372036.854775808s",
        "2562048h",
        "2562047h47m16.854775808s",
        "5124095576030431h",
        "99999999999999999999ns",
        "9223372036854775807ns1ns",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseDuration(text), std::nullopt);
    }
}

TEST(SizeTest, ParseSize) {
    struct Case {
        std::string text;
        bool ok;
        double width;
        double height;
    };
    // The lower bound of 200 is inclusive and holds for both sides: 200x200 passes, 199x800 and
    // 800x199 do not. A leading plus and leading zeros are allowed, and numbers go up to the
    // signed 64-bit maximum, so 9223372036854775808 is refused.
    const std::vector<Case> cases = {
        {"390x844", true, 390, 844},
        {"200x200", true, 200, 200},
        {"+800x600", true, 800, 600},
        {"0800x+0600", true, 800, 600},
        {"100000x9223372036854775807", true, 100000, 9223372036854775807.0},
        {"199x800", false, 0, 0},
        {"800x199", false, 0, 0},
        {"-800x600", false, 0, 0},
        {"800", false, 0, 0},
        {"800X600", false, 0, 0},
        {"800x600x2", false, 0, 0},
        {"800x", false, 0, 0},
        {"x600", false, 0, 0},
        {" 800x600", false, 0, 0},
        {"800x600 ", false, 0, 0},
        {"800 x600", false, 0, 0},
        {"800pxx600", false, 0, 0},
        {"800.0x600", false, 0, 0},
        {"+x600", false, 0, 0},
        {"1_000x600", false, 0, 0},
        {"9223372036854775808x600", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto size = parseSize(c.text);
        EXPECT_EQ(size.ok, c.ok);
        // A refused size must report 0 by 0, even when one side was valid, as in "800x199".
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(QuoteTextTest, EscapesQuotesBackslashesAndUnprintables) {
    struct Case {
        std::string text;
        // Includes the surrounding quotes. Raw string literals keep the backslashes readable,
        // since they are part of the expected output.
        std::string quoted;
    };
    const std::vector<Case> cases = {
        {"", R"("")"},
        {"5", R"("5")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\dir)", R"("C:\\dir")"},
        {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
        {std::string("a\0b", 3), R"("a\x00b")"},
        {"\x1b[1m\x7f", R"("\x1b[1m\x7f")"},
        {"caf\u00e9 5\u00b5s \u03bcs \u65e5\u672c \U0001F600", "\"caf\u00e9 5\u00b5s \u03bcs "
                                                               "\u65e5\u672c \U0001F600\""},
        {"\u00a0\u0085\u200b\u2028\ufeff", R"("\u00a0\u0085\u200b\u2028\ufeff")"},
        {"\U000E0001\U0010FFFD", R"("\U000e0001\U0010fffd")"},
        {"\xff", R"("\xff")"},
        {"a\xC3", R"("a\xc3")"},
        {"\xC3\x28", R"("\xc3(")"},
        {"\xC0\xAF", R"("\xc0\xaf")"},         // overlong "/"
        {"\xED\xA0\x80", R"("\xed\xa0\x80")"}, // an encoded surrogate
        {"\uFFFD", "\"\uFFFD\""},
    };
    for (const auto& c : cases) {
        // Traces the quoted form, since the raw text may hold control characters or broken UTF-8
        // that would garble the failure output.
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(quoteText(c.text), c.quoted);
    }
}

} // namespace
