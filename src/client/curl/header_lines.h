// Reading the lines of an answer's head as libcurl hands them over, one line at a time with its
// line break: the status line and the few header fields the transport acts on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellmore {

// Whether `s` begins with `prefix`, ASCII letters compared without regard to case.
bool startsWithNoCase(std::string_view s, std::string_view prefix);

struct StatusLine {
    long status = 0;
    // The status text shown to the user: "404 Not Found". On HTTP/1.x the code and the phrase as
    // the server sent them; on HTTP/2 and HTTP/3, or when the server sent no phrase, the code
    // and its standard phrase.
    std::string text;
};

// The status line that begins a (final or interim) answer: "HTTP/1.1 404 Not Found\r\n".
// std::nullopt for a line that does not begin with "HTTP/".
std::optional<StatusLine> parseStatusLine(std::string_view line);

// The value of the header field `name` (given in lower case, without the colon) when `line` is
// that field: blanks and tabs before it and the line break and blanks after it removed.
std::optional<std::string_view> headerValue(std::string_view line, std::string_view name);

// The name of the cookie that a Set-Cookie value sets: "a" for "a=1; Path=/".
std::string_view cookieName(std::string_view setCookieValue);

} // namespace vellmore
