/*
 * Turns the argument vector into a CommandLine holding the options, a help text or an error with
 * exit code 2. parseCommandLine walks the arguments once, finds each name in optionTable and
 * returns early on a help request or the first error; usage lists the same table, so lookup and
 * listing agree. The exit value goes through parseDuration, while the other values are kept as
 * text, and parseSize reads a window size from such text. Both number parsers build an unsigned
 * magnitude, test each step before it can overflow and apply the sign last.
 */
#include "window/cmdline.h"

#include "client/client.h"
#include "client/text.h"

#include <array>
#include <cstdint>
#include <limits>

namespace vellmore::app {
namespace {

// Nanoseconds in 2^63: the magnitude of the most negative duration, one past the most positive.
constexpr std::uint64_t durationLimit = std::uint64_t{1} << 63;

// Only sets the word printed after the name in the usage listing; parseCommandLine chooses how to
// read a value by the option's name, not by its kind.
enum class ValueKind { String, Duration };

struct OptionInfo {
    std::string_view name;
    ValueKind kind;
    std::string_view usage; // empty for -base, whose text is built from defaultBaseURL
};

// In alphabetical order of name: the order of the usage listing.
constexpr std::array<OptionInfo, 4> optionTable{{
    {"ask", ValueKind::String, "open Research and ask this question"},
    {"base", ValueKind::String, ""},
    {"exit", ValueKind::Duration, "quit after this duration (used for screenshots)"},
    {"window", ValueKind::String, "window size WxH, for example 390x844"},
}};

std::string usageText(const OptionInfo& option) {
    if (option.name == "base")
        return "Vellmore server URL (default " + std::string(defaultBaseURL) + ")";
    return std::string(option.usage);
}

// The result points into the constant table, so it stays valid for the whole run; null means the
// name is unknown. Names match exactly, including case.
const OptionInfo* findOption(std::string_view name) {
    for (const auto& option : optionTable)
        if (option.name == name) return &option;
    return nullptr;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

struct Range {
    char32_t first;
    char32_t last;
};

// Code points that are not printable although they are valid scalar values: control and format
// characters, every space but U+0020, line and paragraph separators, private use, noncharacters
// and the planes that hold no assigned characters. Unassigned code points inside the planes in
// use count as printable.
constexpr Range unprintable[] = {
    {0x0000, 0x001F},
    {0x007F, 0x00A0},
    {0x00AD, 0x00AD},
    {0x0600, 0x0605},
    {0x061C, 0x061C},
    {0x06DD, 0x06DD},
    {0x070F, 0x070F},
    {0x0890, 0x0891},
    {0x08E2, 0x08E2},
    {0x1680, 0x1680},
    {0x180E, 0x180E},
    {0x2000, 0x200F},
    {0x2028, 0x202F},
    {0x205F, 0x206F},
    {0x3000, 0x3000},
    {0xE000, 0xF8FF},
    {0xFDD0, 0xFDEF},
    {0xFEFF, 0xFEFF},
    {0xFFF0, 0xFFFB},
    {0x110BD, 0x110BD},
    {0x110CD, 0x110CD},
    {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A},
    {0x40000, 0xDFFFF},
    {0xE0000, 0xE00FF},
    {0xE01F0, 0x10FFFF},
    // The last two code points of every plane below 4 are noncharacters.
    {0xFFFE, 0xFFFF},
    {0x1FFFE, 0x1FFFF},
    {0x2FFFE, 0x2FFFF},
    {0x3FFFE, 0x3FFFF},
    // Not yet assigned in the supplementary planes 2 and 3 beyond the ideograph blocks.
    {0x2FA20, 0x2FFFD},
    {0x3134B, 0x3134F},
    {0x323B0, 0x3FFFD},
};

// Both ends of a range are included. The whole table is scanned, so its entries need no order and
// may overlap.
bool isPrintable(char32_t cp) {
    for (const auto& range : unprintable)
        if (cp >= range.first && cp <= range.last) return false;
    return true;
}

// Writes exactly `digits` digits, highest first, keeping leading zeros: value 7 with 2 digits
// gives shifts 4 and 0, hence "07".
void appendHex(std::string& out, std::uint32_t value, int digits) {
    constexpr std::string_view hex = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xF];
}

// A whole decimal number with an optional sign, in the signed 64-bit range.
std::optional<std::int64_t> parseWholeNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Two's complement reaches one further below zero than above it, so a minus sign allows a
    // magnitude one larger.
    const std::uint64_t limit = negative ? durationLimit : durationLimit - 1;
    std::uint64_t magnitude = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the product cannot wrap. Without a minus sign the limit is
        // 9223372036854775807: after 922337203685477580 a 7 passes, since (limit - 7) / 10 is that
        // same number, and an 8 fails, since the quotient drops by one.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // A magnitude of 2^63 has no positive signed counterpart to negate, so the minimum is returned
    // directly.
    if (negative)
        return magnitude == durationLimit ? std::numeric_limits<std::int64_t>::min()
                                          : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

// The micro sign and the Greek letter mu look alike but are different code points, so each has its
// own entry. An empty or unknown unit gives no value.
std::optional<std::uint64_t> unitNanoseconds(std::string_view unit) {
    struct Unit {
        std::string_view name;
        std::uint64_t nanoseconds;
    };
    static constexpr std::array<Unit, 8> units{{
        {"ns", 1},
        {"us", 1'000},
        {"\u00B5s", 1'000},
        {"\u03BCs", 1'000},
        {"ms", 1'000'000},
        {"s", 1'000'000'000},
        {"m", 60'000'000'000},
        {"h", 3'600'000'000'000},
    }};
    for (const auto& u : units)
        if (u.name == unit) return u.nanoseconds;
    return std::nullopt;
}

CommandLine failure(std::string message, std::string_view program) {
    CommandLine result;
    result.kind = CommandLine::Kind::Error;
    result.text = std::move(message) + "\n" + usage(program);
    result.exitCode = 2;
    return result;
}

} // namespace

std::string usage(std::string_view program) {
    std::string out = "Usage of " + std::string(program) + ":\n";
    for (const auto& option : optionTable) {
        out += "  -";
        out += option.name;
        out += option.kind == ValueKind::Duration ? " duration" : " string";
        out += "\n    \t";
        out += usageText(option);
        out += "\n";
    }
    return out;
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    // A view into args[0], or empty when there are no arguments at all; it is used only for the
    // heading of the usage text.
    const std::string_view program = args.empty() ? std::string_view{} : std::string_view{args[0]};
    CommandLine result;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as non-options too.
        if (arg.size() < 2 || arg[0] != '-')
            break; // the first non-option ends the options; the rest is ignored
        std::size_t dashes = 1;
        if (arg[1] == '-') {
            if (arg.size() == 2) break; // "--" ends the options and is dropped
            dashes = 2;
        }
        std::string_view name = std::string_view(arg).substr(dashes);
        // Turns away forms such as "---ask" and "-=x" before any lookup.
        if (name.empty() || name.front() == '-' || name.front() == '=')
            return failure("bad flag syntax: " + arg, program);

        std::optional<std::string> value;
        // Split at the first equals sign, so "-ask=a=b" gives the value "a=b". "-ask=" gives a
        // value that is present but empty, and the next argument is then not consumed.
        if (const auto equals = name.find('='); equals != std::string_view::npos) {
            value = std::string(name.substr(equals + 1));
            name = name.substr(0, equals);
        }

        const OptionInfo* option = findOption(name);
        if (option == nullptr) {
            // Asked only after the table lookup fails, so a table entry with one of these names
            // would take precedence. Options read before it are dropped, because a fresh result is
            // returned.
            if (name == "h" || name == "help") {
                CommandLine help;
                help.kind = CommandLine::Kind::Help;
                help.text = usage(program);
                help.exitCode = 0;
                return help;
            }
            return failure("flag provided but not defined: -" + std::string(name), program);
        }
        if (!value) {
            if (i + 1 >= args.size())
                return failure("flag needs an argument: -" + std::string(name), program);
            // The next argument is taken whatever it looks like: "-ask -exit" asks "-exit".
            // Advancing i keeps it from being read again as an option.
            value = args[++i];
        }

        // The last branch takes every name not tested before it, so a new table entry needs its
        // own branch or its value lands in window. An option given twice keeps the later value.
        if (name == "exit") {
            const auto duration = parseDuration(*value);
            if (!duration)
                return failure("invalid value " + quoteText(*value) + " for flag -" +
                                   std::string(name) + ": parse error",
                               program);
            result.options.exit = *duration;
        } else if (name == "ask") {
            result.options.ask = std::move(*value);
        } else if (name == "base") {
            result.options.base = std::move(*value);
        } else {
            result.options.window = std::move(*value);
        }
    }
    return result;
}

// Sums number and unit pairs: "1h15.5m" adds 3,600,000,000,000 for the hour, 900,000,000,000 for
// the 15 minutes and 30,000,000,000 for the half, 4,530,000,000,000 ns in all. Any part that
// cannot be read, or a total out of range, gives no value.
std::optional<std::chrono::nanoseconds> parseDuration(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Zero is the one number accepted without a unit, also as "+0" or "-0". The text is tested
    // after the sign is removed, so a lone sign is rejected like an empty text.
    if (text == "0") return std::chrono::nanoseconds{0};
    if (text.empty()) return std::nullopt;

    std::uint64_t total = 0; // magnitude, at most durationLimit
    while (!text.empty()) {
        if (!(text.front() == '.' || isDigit(text.front()))) return std::nullopt;

        std::uint64_t whole = 0;
        std::size_t wholeDigits = 0;
        bool wholeTooLarge = false;
        while (wholeDigits < text.size() && isDigit(text[wholeDigits])) {
            const auto digit = static_cast<std::uint64_t>(text[wholeDigits] - '0');
            if (whole > (durationLimit - digit) / 10)
                wholeTooLarge = true;
            else
                whole = whole * 10 + digit;
            ++wholeDigits;
        }
        if (wholeTooLarge) return std::nullopt;
        text.remove_prefix(wholeDigits);

        std::string_view fraction;
        if (!text.empty() && text.front() == '.') {
            text.remove_prefix(1);
            std::size_t n = 0;
            while (n < text.size() && isDigit(text[n]))
                ++n;
            fraction = text.substr(0, n);
            text.remove_prefix(n);
        }
        if (wholeDigits == 0 && fraction.empty())
            return std::nullopt; // a dot without digits on either side

        std::size_t unitLength = 0;
        // The unit runs to the next digit or dot, which is what separates "1h" from "30m" in
        // "1h30m". A sign is allowed only at the front: in "1h-5m" the unit reads as "h-", which
        // is unknown.
        while (unitLength < text.size() && text[unitLength] != '.' && !isDigit(text[unitLength]))
            ++unitLength;
        const auto unit = unitNanoseconds(text.substr(0, unitLength));
        if (!unit) return std::nullopt; // missing or unknown unit
        text.remove_prefix(unitLength);

        // Dividing the limit instead of multiplying first keeps the product below from wrapping.
        if (whole > durationLimit / *unit) return std::nullopt;
        std::uint64_t part = whole * *unit;

        // floor(0.fraction × unit) computed exactly: multiply the fraction's digits by the unit
        // from the right, like long multiplication; what carries past the point is the result.
        std::uint64_t carry = 0;
        // For "0.75us" the 5 gives 5000 / 10 = 500, then the 7 gives (7000 + 500) / 10 = 750 ns.
        // The carry stays below the unit, so no number of digits can overflow it. Anything under a
        // nanosecond is dropped: "0.5ns" gives 0.
        for (auto it = fraction.rbegin(); it != fraction.rend(); ++it)
            carry = (static_cast<std::uint64_t>(*it - '0') * *unit + carry) / 10;
        if (carry > durationLimit - part) return std::nullopt;
        part += carry;

        // total never exceeds durationLimit, so this subtraction cannot go below zero.
        if (part > durationLimit - total) return std::nullopt;
        total += part;
    }
    if (negative) {
        if (total == durationLimit)
            return std::chrono::nanoseconds{std::numeric_limits<std::int64_t>::min()};
        return std::chrono::nanoseconds{-static_cast<std::int64_t>(total)};
    }
    // The sum may reach 2^63 for the sake of negative durations; without the minus sign that is
    // one too many.
    if (total > durationLimit - 1) return std::nullopt;
    return std::chrono::nanoseconds{static_cast<std::int64_t>(total)};
}

// Splits at the first "x", so in "390x844x2" the height reads "844x2" and is rejected. Both sides
// must be whole numbers of at least 200; otherwise the result is an empty WindowSize rather than
// an error.
WindowSize parseSize(std::string_view text) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return {};
    const auto width = parseWholeNumber(text.substr(0, x));
    const auto height = parseWholeNumber(text.substr(x + 1));
    if (!width || !height || *width < 200 || *height < 200) return {};
    return {true, static_cast<double>(*width), static_cast<double>(*height)};
}

// Puts the text in double quotes with escapes, so that a rejected value shows its control
// characters and stray bytes visibly in the error message.
std::string quoteText(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        std::size_t length = 0;
        const char32_t cp = text::decodeRune(text, 0, length);
        // An undecodable position costs a single byte, written as for example \xff, and decoding
        // resumes at the byte after it, so valid text that follows is kept.
        if (cp == text::kInvalidRune) {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(text.front()), 2);
            text.remove_prefix(1);
            continue;
        }
        switch (cp) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        default:
            if (isPrintable(cp)) {
                out += text.substr(0, length);
            } else if (cp < 0x20 || cp == 0x7F) {
                out += "\\x";
                appendHex(out, static_cast<std::uint32_t>(cp), 2);
            } else if (cp < 0x10000) {
                out += "\\u";
                appendHex(out, static_cast<std::uint32_t>(cp), 4);
            } else {
                out += "\\U";
                appendHex(out, static_cast<std::uint32_t>(cp), 8);
            }
        }
        text.remove_prefix(length);
    }
    out += '"';
    return out;
}

} // namespace vellmore::app
