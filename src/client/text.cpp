/*
 * Escapes text for URLs, form bodies and JSON, folds case, trims Unicode white space and masks the
 * password in a URL. The functions share no changing state and build new strings. Those that work
 * on whole characters step through the input with decodeRune, whose length is at least 1 even for
 * an invalid byte, so their loops always advance. They treat such a byte differently: jsonQuote
 * replaces it, foldCase copies it and trimSpace stops at it.
 */
#include "client/text.h"

#include "client/client.h"

#include <algorithm>
#include <cstdint>

namespace vellmore::text {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr char32_t kInvalid = kInvalidRune;

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

// Takes an unsigned byte because a negative char would index outside kHex. 0xE9 becomes %E9.
void percent(std::string& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

void appendUtf8(std::string& out, char32_t r) {
    if (r < 0x80) {
        out += static_cast<char>(r);
    } else if (r < 0x800) {
        out += static_cast<char>(0xC0 | (r >> 6));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else if (r < 0x10000) {
        out += static_cast<char>(0xE0 | (r >> 12));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (r >> 18));
        out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    }
}

} // namespace

// Decodes one UTF-8 sequence at s[i]; returns kInvalid with len 1 for an invalid byte.
char32_t decodeRune(std::string_view s, std::size_t i, std::size_t& len) {
    // Reads without a bounds check, so i must be below s.size(). Later bytes are read only after
    // cont has found them within the input.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    len = 1;
    if (c < 0x80) return c;
    const std::size_t left = s.size() - i;
    const auto cont = [&](std::size_t k) { return k < left && (b(k) & 0xC0) == 0x80; };
    // 0xC0 and 0xC1 are left out because they could only encode values below 0x80 in two bytes.
    // They and stray continuation bytes fall through to the final return.
    if (c >= 0xC2 && c <= 0xDF) {
        if (!cont(1)) return kInvalid;
        len = 2;
        return (char32_t(c & 0x1F) << 6) | (b(1) & 0x3F);
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return kInvalid;
        if (c == 0xE0 && b(1) < 0xA0) return kInvalid; // overlong
        if (c == 0xED && b(1) > 0x9F) return kInvalid; // surrogate
        len = 3;
        return (char32_t(c & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return kInvalid;
        // After F0, a second byte below 0x90 would encode a value that fits in three bytes. After
        // F4, one above 0x8F would pass the last code point: F4 90 80 80 would be 0x110000.
        if (c == 0xF0 && b(1) < 0x90) return kInvalid;
        if (c == 0xF4 && b(1) > 0x8F) return kInvalid;
        len = 4;
        return (char32_t(c & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) |
               (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
    return kInvalid;
}

// A space becomes '+', and a real plus sign becomes %2B, so the two stay distinct: "a b+c" gives
// "a+b%2Bc".
std::string queryEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (unsigned char c : s) {
        if (isUnreserved(c))
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
            percent(out, c);
    }
    return out;
}

// Meant for one path segment, since '/' is escaped as well: "a/b c" gives "a%2Fb%20c". Unlike in
// queryEscape, a plus sign stays bare and a space becomes %20.
std::string pathEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (unsigned char c : s) {
        if (isUnreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@')
            out += static_cast<char>(c);
        else
            percent(out, c);
    }
    return out;
}

std::string formEncode(std::vector<std::pair<std::string, std::string>> params) {
    // Sorts by key alone, and stably, so repeated keys keep the order they were given in: b=2,
    // a=1, b=1 comes out as a=1&b=2&b=1.
    std::stable_sort(params.begin(), params.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [k, v] : params) {
        if (!out.empty()) out += '&';
        out += queryEscape(k);
        out += '=';
        out += queryEscape(v);
    }
    return out;
}

std::string jsonQuote(std::string_view s) {
    static constexpr char lower[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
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
            // JSON allows these three characters bare. Escaped, they can't form a tag or an entity
            // when the result is placed in HTML, and a JSON parser still reads the same text.
            case '<':
                out += "\\u003c";
                break;
            case '>':
                out += "\\u003e";
                break;
            case '&':
                out += "\\u0026";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += lower[c >> 4];
                    out += lower[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        std::size_t len = 0;
        const char32_t r = decodeRune(s, i, len);
        if (r == kInvalid)
            out += "\\ufffd";
        else if (r == 0x2028)
            out += "\\u2028";
        else if (r == 0x2029)
            out += "\\u2029";
        else
            out.append(s.substr(i, len));
        i += len;
    }
    out += '"';
    return out;
}

namespace {

// Simple case folding, mapping every member of a case orbit to one representative.
char32_t foldRune(char32_t r) {
    if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 0x20 : r;
    if (r < 0x100) {
        if ((r >= 0xC0 && r <= 0xDE && r != 0xD7)) return r + 0x20;
        if (r == 0xB5) return 0x3BC; // micro sign → μ
        return r;
    }
    if (r == 0x178) return 0xFF;
    if (r == 0x17F) return 's';
    if (r == 0x212A) return 'k';   // Kelvin sign
    if (r == 0x212B) return 0xE5;  // Ångström sign
    if (r == 0x2126) return 0x3C9; // Ohm sign
    if (r == 0x1E9E) return 0xDF;  // capital sharp s
    if (r == 0x130 || r == 0x131 || r == 0x138 || r == 0x149) return r;
    if (r >= 0x100 && r <= 0x17F) {
        // Upper case is even in most of this block, as in 0x100 and 0x101, but odd in these two
        // stretches, as in 0x139 and 0x13A.
        const bool oddUpper = (r >= 0x139 && r <= 0x148) || (r >= 0x179 && r <= 0x17E);
        if (oddUpper) return (r & 1) ? r + 1 : r;
        return (r & 1) ? r : r + 1;
    }
    if ((r >= 0x1CD && r <= 0x1DC)) return (r & 1) ? r + 1 : r;
    if ((r >= 0x1DE && r <= 0x1EF) || (r >= 0x1F8 && r <= 0x21F) || (r >= 0x222 && r <= 0x233) ||
        (r >= 0x246 && r <= 0x24F))
        return (r & 1) ? r : r + 1;
    // Greek
    if (r >= 0x391 && r <= 0x3AB && r != 0x3A2) return r + 0x20;
    switch (r) {
    case 0x386:
        return 0x3AC;
    case 0x388:
        return 0x3AD;
    case 0x389:
        return 0x3AE;
    case 0x38A:
        return 0x3AF;
    case 0x38C:
        return 0x3CC;
    case 0x38E:
        return 0x3CD;
    case 0x38F:
        return 0x3CE;
    case 0x3C2:
        return 0x3C3;
    case 0x3D0:
        return 0x3B2;
    case 0x3D1:
        return 0x3B8;
    case 0x3D5:
        return 0x3C6;
    case 0x3D6:
        return 0x3C0;
    case 0x3F0:
        return 0x3BA;
    case 0x3F1:
        return 0x3C1;
    case 0x3F4:
        return 0x3B8;
    case 0x3F5:
        return 0x3B5;
    case 0x37F:
        return 0x3F3;
    case 0x3CF:
        return 0x3D7;
    case 0x1FBE:
        return 0x3B9;
    case 0x345:
        return 0x3B9;
    default:
        break;
    }
    if (r >= 0x3D8 && r <= 0x3EF) return (r & 1) ? r : r + 1;
    // Cyrillic
    if (r >= 0x410 && r <= 0x42F) return r + 0x20;
    if (r >= 0x400 && r <= 0x40F) return r + 0x50;
    if ((r >= 0x460 && r <= 0x481) || (r >= 0x48A && r <= 0x4BF) || (r >= 0x4D0 && r <= 0x52F))
        return (r & 1) ? r : r + 1;
    if (r == 0x4C0) return 0x4CF;
    if (r >= 0x4C1 && r <= 0x4CE) return (r & 1) ? r + 1 : r;
    return r;
}

} // namespace

// Made for comparing, not for display. The length can change: the three-byte Kelvin sign becomes
// the single byte 'k'.
std::string foldCase(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 0x20 : c);
            ++i;
            continue;
        }
        std::size_t len = 0;
        const char32_t r = decodeRune(s, i, len);
        if (r == kInvalid)
            out += static_cast<char>(c);
        else
            appendUtf8(out, foldRune(r));
        i += len;
    }
    return out;
}

} // namespace vellmore::text

namespace vellmore {

namespace {
// Counts the no-break space 0xA0 as white space but not the zero-width space 0x200B, which lies
// just past the range in the default case.
bool isSpaceRune(char32_t r) {
    switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return r >= 0x2000 && r <= 0x200A;
    }
}
} // namespace

std::string trimSpace(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t len = 0;
        const char32_t r = text::decodeRune(s, begin, len);
        if (r == text::kInvalidRune || !isSpaceRune(r)) break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Step back to the start of the last sequence.
        std::size_t start = end - 1;
        // Goes back over at most three continuation bytes, the most a sequence can have, and never
        // into the part already trimmed at the front.
        while (start > begin && end - start < 4 &&
               (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        std::size_t len = 0;
        const char32_t r = text::decodeRune(s, start, len);
        // The length check keeps a stray byte from being cut off. For a space followed by 0x80,
        // the step back finds the space with len 1, which does not reach end, so trimming stops.
        if (r == text::kInvalidRune || start + len != end || !isSpaceRune(r)) break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

std::string redactURL(std::string_view url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return std::string(url);
    const std::size_t authStart = schemeEnd + 3;
    std::size_t authEnd = url.find_first_of("/?#", authStart);
    if (authEnd == std::string_view::npos) authEnd = url.size();
    const std::string_view authority = url.substr(authStart, authEnd - authStart);
    // Takes the last '@', so a password that itself holds one is covered up to the host. For the
    // authority "u:pw@h", at is 4 and colon is 1, which gives "u:xxxxx@h". With no '@', or no
    // colon before it, the URL is returned unchanged.
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    const std::size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) return std::string(url);
    std::string out(url.substr(0, authStart + colon + 1));
    out += "xxxxx";
    out.append(url.substr(authStart + at));
    return out;
}

} // namespace vellmore
