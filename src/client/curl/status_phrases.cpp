/*
 * Looks a status code up in a sorted constant table by binary search. parseStatusLine puts the
 * result after the number when it builds a status text itself. The views returned refer to string
 * literals, so they stay valid for the whole run.
 */
#include "curl/status_phrases.h"

#include <algorithm>
#include <utility>

namespace vellmore {

std::string_view standardPhrase(long code) {
    static constexpr std::pair<long, std::string_view> kPhrases[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Request Entity Too Large"},
        {414, "Request URI Too Long"},
        {415, "Unsupported Media Type"},
        {418, "I'm a teapot"},
        {422, "Unprocessable Entity"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {511, "Network Authentication Required"},
    };
    // The binary search below needs ascending codes, so an entry added out of order stops the
    // build here. Equal neighbours would pass, since the check only refuses a smaller code after a
    // larger one.
    static_assert(std::is_sorted(std::begin(kPhrases), std::end(kPhrases),
                                 [](const auto& a, const auto& b) { return a.first < b.first; }));
    // Finds the first entry not below the code, which need not be a match: 404 lands on itself,
    // 407 lands on 408 and gives an empty view. A code above 511 lands on the end, which must be
    // tested before the entry is read.
    const auto* it = std::lower_bound(std::begin(kPhrases), std::end(kPhrases), code,
                                      [](const auto& entry, long c) { return entry.first < c; });
    return it != std::end(kPhrases) && it->first == code ? it->second : std::string_view();
}

} // namespace vellmore
