/*
 * Takes single header lines apart with plain prefix and character scans and keeps nothing between
 * calls. Hop::takeHeaderLine offers each line to parseStatusLine first, then to headerValue, and
 * passes a Set-Cookie value on to cookieName. The views handed back point into the caller's
 * buffer, so they must be copied before it goes; StatusLine owns its text.
 */
#include "curl/header_lines.h"

#include "curl/status_phrases.h"

#include <cctype>
#include <cstdlib>

namespace vellmore {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    // The casts matter: std::tolower is undefined for negative values, which a plain char above
    // 127 may be.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::optional<StatusLine> parseStatusLine(std::string_view line) {
    if (line.rfind("HTTP/", 0) != 0) return std::nullopt;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    StatusLine out;
    if (const std::size_t sp = line.find(' '); sp != std::string_view::npos) {
        out.text = std::string(line.substr(sp + 1));
        // strtol stops at the first non-digit, so "404 Not Found" gives 404; text without leading
        // digits gives 0.
        out.status = std::strtol(out.text.c_str(), nullptr, 10);
    }
    const bool phraseless = line.rfind("HTTP/2", 0) == 0 || line.rfind("HTTP/3", 0) == 0;
    if (phraseless || out.text.size() <= 3)
        out.text = std::to_string(out.status) + " " + std::string(standardPhrase(out.status));
    return out;
}

std::optional<std::string_view> headerValue(std::string_view line, std::string_view name) {
    // The length test must come first, as it keeps the index in range.
    if (line.size() <= name.size() || line[name.size()] != ':' || !startsWithNoCase(line, name))
        return std::nullopt;
    std::string_view v = line.substr(name.size() + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r' || v.back() == ' '))
        v.remove_suffix(1);
    return v;
}

std::string_view cookieName(std::string_view value) {
    value = value.substr(0, value.find_first_of("=;\r\n"));
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    return value;
}

} // namespace vellmore
