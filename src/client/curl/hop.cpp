#include "curl/hop.h"

#include "curl/cookie_limits.h"
#include "curl/header_lines.h"
#include "curl/url_policy.h"

#include <algorithm>

namespace vellmore {

namespace {

// The body handler gets libcurl's pieces (up to 16 KiB) in slices of this size, so that a stop
// or the time-out is seen soon even when the handler takes a while per slice.
constexpr std::size_t kSlice = 512;

} // namespace

// libcurl delivers all that is buffered in one go, so while data keeps coming the stop request
// and the time-out are checked here, on every piece, and not only between polls.
bool Hop::mustEnd() {
    if (stop.stop_requested())
        cancelled = true;
    else if (Clock::now() >= deadline)
        timedOut = true;
    return cancelled || timedOut;
}

bool Hop::takeHeaderLine(std::string_view line) {
    if (auto statusLine = parseStatusLine(line)) {
        // A new answer begins (after an interim 1xx one, for instance).
        status = statusLine->status;
        statusText = std::move(statusLine->text);
        hasLocation = false;
    } else if (const auto cookie = headerValue(line, "set-cookie")) {
        if (cookieNames.size() < CookieLimits::kPerAnswer)
            cookieNames.emplace_back(cookieName(*cookie));
    } else if (const auto value = headerValue(line, "location")) {
        hasLocation = true;
        location = std::string(*value);
    } else if (line == "\r\n" || line == "\n") {
        return headEnds();
    }
    return true;
}

// The blank line that ends a head: decides whether the body is read.
bool Hop::headEnds() {
    if (status < 200 && status != 0) return true; // an interim answer; the final one follows
    if (isRedirect(status) && hasLocation) {
        redirecting = true; // the body of a redirect is not needed
        stoppedByUs = true;
        return false;
    }
    headCommitted = true;
    try {
        readBody = body.head ? body.head(status) : true;
    } catch (...) {
        thrown = std::current_exception();
        readBody = false;
    }
    stoppedByUs = !readBody;
    return readBody;
}

bool Hop::takeData(std::string_view piece) {
    if (!headCommitted || !readBody) {
        stoppedByUs = true;
        return false;
    }
    try {
        for (std::size_t at = 0; body.data && at < piece.size(); at += kSlice) {
            if (at > 0 && mustEnd()) return false;
            if (!body.data(piece.substr(at, kSlice))) {
                stoppedByUs = true;
                return false;
            }
        }
    } catch (...) {
        thrown = std::current_exception();
        stoppedByUs = true;
        return false;
    }
    return true;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
    Hop& hop = *static_cast<Hop*>(user);
    const std::size_t len = size * n;
    if (hop.mustEnd()) return 0;
    return hop.takeHeaderLine(std::string_view(data, len)) ? len : 0;
}

std::size_t onData(char* data, std::size_t size, std::size_t n, void* user) {
    Hop& hop = *static_cast<Hop*>(user);
    const std::size_t len = size * n;
    if (hop.mustEnd()) return 0;
    return hop.takeData(std::string_view(data, len)) ? len : 0;
}

CurlList headerLines(const HttpRequest& req) {
    CurlList headers;
    for (const std::string& line : req.headers)
        append(headers, line.c_str());
    if (!req.contentType.empty()) append(headers, ("Content-Type: " + req.contentType).c_str());
    append(headers, "Expect:");
    if (std::none_of(req.headers.begin(), req.headers.end(),
                     [](const std::string& line) { return startsWithNoCase(line, "accept:"); }))
        append(headers, "Accept:");
    return headers;
}

} // namespace vellmore
