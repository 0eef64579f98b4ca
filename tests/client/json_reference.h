// nlohmann/json as the reference for the JSON reader, shared by its test and its fuzz target.
#pragma once

#include "client/text.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vellmore::test {

using Ordered = nlohmann::ordered_json;

inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape at s[i] (s[i] == '\\'), or -1.
inline long escapeUnit(std::string_view s, std::size_t i) {
    if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
    long v = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        const int h = hexValue(s[i + k]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

// nlohmann reads only valid UTF-8 without lone surrogate escapes; both read as U+FFFD here. The
// copy has every invalid byte and every unpaired surrogate escape replaced by U+FFFD (raw or
// "\ufffd"), and is the body unchanged when it has neither.
inline std::string repaired(std::string_view in) {
    std::string out;
    out.reserve(in.size() + 16);
    bool inString = false;
    for (std::size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c >= 0x80) {
            std::size_t len = 0;
            if (text::decodeRune(in, i, len) == text::kInvalidRune)
                out += "\xEF\xBF\xBD";
            else
                out.append(in.substr(i, len));
            i += len;
            continue;
        }
        if (c == '"') {
            inString = !inString;
            out += '"';
            ++i;
            continue;
        }
        if (c == '\\' && inString) {
            const long u = escapeUnit(in, i);
            if (u >= 0xD800 && u <= 0xDBFF) {
                const long lo = escapeUnit(in, i + 6);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    out.append(in.substr(i, 12));
                    i += 12;
                } else {
                    out += "\\ufffd";
                    i += 6;
                }
                continue;
            }
            if (u >= 0xDC00 && u <= 0xDFFF) {
                out += "\\ufffd";
                i += 6;
                continue;
            }
            out += '\\';
            if (i + 1 < in.size()) out += in[i + 1];
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
        ++i;
    }
    return out;
}

// How nlohmann judges a body: 1 accepted, 0 rejected, -1 a number beyond a double (nlohmann
// rejects those everywhere; here they count only where a value is read).
inline int referenceVerdict(const std::string& body) {
    const std::string input = repaired(body);
    if (Ordered::accept(input)) return 1;
    try {
        const Ordered doc = Ordered::parse(input);
    } catch (const nlohmann::json::out_of_range&) {
        return -1;
    } catch (const nlohmann::json::parse_error&) {
    }
    return 0;
}

} // namespace vellmore::test
