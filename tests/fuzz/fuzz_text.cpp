// Quoting and escaping on any bytes: each output reads back to exactly its input and holds only
// the characters its form allows.
#include "client/text.h"
#include "window/cmdline.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vellmore;

namespace {

// Runs the quoting, query, path, JSON and form encoders on one input and aborts the process when
// an output does not read back. The readers here never call the encoders: unquote and unescape
// walk the output, take escapes through hexRun and abort on a character their form does not allow.
// JSON alone is read back by a library. The entry point checks the whole input first, then cuts
// the same bytes into pairs for the form encoding.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The size of the code point picks the length, and each following byte carries six bits. 0x20AC
// takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Moves i past the digits, so the caller carries on right after the escape; a short or non-hex run
// aborts. "2F" gives 2 * 16 + 15 = 47, and eight digits just fill v.
std::uint32_t hexRun(std::string_view s, std::size_t& i, int digits) {
    std::uint32_t v = 0;
    for (int k = 0; k < digits; ++k) {
        if (i >= s.size() || hex(s[i]) < 0) std::abort();
        v = v * 16 + std::uint32_t(hex(s[i++]));
    }
    return v;
}

// Reads back quoteText's output.
std::string unquote(std::string_view q) {
    if (q.size() < 2 || q.front() != '"' || q.back() != '"') std::abort();
    q = q.substr(1, q.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < q.size();) {
        const unsigned char c = static_cast<unsigned char>(q[i]);
        if (c < 0x20 || c == 0x7F || c == '"') std::abort(); // raw control or quote character
        if (c != '\\') {
            out += char(c);
            ++i;
            continue;
        }
        // A backslash with nothing after it means the closing quote was itself escaped.
        if (++i >= q.size()) std::abort();
        const char e = q[i++];
        switch (e) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        case 'x':
            out += char(hexRun(q, i, 2));
            break;
        case 'u':
            appendUtf8(out, hexRun(q, i, 4));
            break;
        case 'U':
            appendUtf8(out, hexRun(q, i, 8));
            break;
        default:
            std::abort();
        }
    }
    return out;
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0, len = 0; i < s.size(); i += len)
        if (text::decodeRune(s, i, len) == text::kInvalidRune) return false;
    return true;
}

// Reads back a %XX escape; with plusIsBlank a "+" is a blank. Checks the characters allowed.
std::string unescape(std::string_view s, bool plusIsBlank, std::string_view allowed) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '%') {
            ++i;
            const std::uint32_t v = hexRun(s, i, 2);
            // hexRun has moved i past both digits, so they are at i - 2 and i - 1. Both are known
            // to be hex, and 'a' sorts above '9' and 'F'.
            if (s[i - 2] >= 'a' || s[i - 1] >= 'a') std::abort(); // upper-case hex only
            out += char(v);
            continue;
        }
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // Tested before the allowed set, so in query form a real plus has to arrive as %2B:
        // "a+b%2B" reads back as "a b+".
        if (plusIsBlank && c == '+') {
            out += ' ';
        } else if (alnum || allowed.find(c) != std::string_view::npos) {
            out += c;
        } else {
            std::abort();
        }
        ++i;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string s(reinterpret_cast<const char*>(data), size);

    const std::string q = app::quoteText(s);
    if (!validUtf8(q) || unquote(q) != s) std::abort();

    if (unescape(text::queryEscape(s), true, "-_.~") != s) std::abort();
    if (unescape(text::pathEscape(s), false, "-_.~$&+:=@") != s) std::abort();

    const std::string j = text::jsonQuote(s);
    const auto parsed = nlohmann::json::parse(j, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_string()) std::abort();
    // JSON text cannot carry bytes that are not UTF-8, so equality is asked of valid input only;
    // other input must still give a string that parses.
    if (validUtf8(s) && parsed.get<std::string>() != s) std::abort();
    if (j.find_first_of("<>&") != std::string::npos) std::abort();

    // Form encoding of pairs cut from the input: sorted by key, each side read back.
    FuzzedDataProvider in(data, size);
    std::vector<std::pair<std::string, std::string>> pairs;
    while (in.remaining_bytes() > 0 && pairs.size() < 8)
        pairs.emplace_back(in.ConsumeRandomLengthString(16), in.ConsumeRandomLengthString(16));
    const std::string form = text::formEncode(pairs);
    std::vector<std::pair<std::string, std::string>> back;
    std::size_t at = 0;
    // With <=, an ampersand at the very end yields one more, empty item, which aborts for want of
    // an equals sign. After the last item at is form.size() + 1 and the loop ends.
    while (!pairs.empty() && at <= form.size()) {
        const std::size_t end = std::min(form.find('&', at), form.size());
        const std::string_view item = std::string_view(form).substr(at, end - at);
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) std::abort();
        back.emplace_back(unescape(item.substr(0, eq), true, "-_.~"),
                          unescape(item.substr(eq + 1), true, "-_.~"));
        at = end + 1;
    }
    // Has to come before back is sorted below. Only keys are compared, so pairs sharing a key may
    // stand in either order.
    if (!std::is_sorted(back.begin(), back.end(),
                        [](const auto& a, const auto& b) { return a.first < b.first; }))
        std::abort();
    std::sort(pairs.begin(), pairs.end());
    std::sort(back.begin(), back.end());
    if (back != pairs) std::abort();
    return 0;
}
