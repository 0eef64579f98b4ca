// One request of an exchange as libcurl's callbacks see it: the head as it arrives (status,
// Location, the names of the cookies it sets), whether the body is read and where it goes,
// and the stop request and deadline, checked on every piece. Lives on the stack of the thread
// that drives the transfer; the callbacks run on that thread.
#pragma once

#include "curl/curl_handles.h"
#include "http.h"

#include <chrono>
#include <exception>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellmore {

struct Hop {
    using Clock = std::chrono::steady_clock;

    Hop(BodyHandler& handler, const std::stop_token& stopToken, Clock::time_point end)
        : body(handler), stop(stopToken), deadline(end) {}

    BodyHandler& body;
    const std::stop_token& stop;
    const Clock::time_point deadline;
    char errors[CURL_ERROR_SIZE] = {}; // libcurl's error buffer
    bool cancelled = false;            // the stop request was seen
    bool timedOut = false;             // the overall time-out was seen to pass
    long status = 0;
    std::string statusText;
    bool hasLocation = false;
    std::string location;
    bool headCommitted = false; // the final answer's head is in and was handed to body.head
    bool readBody = false;
    bool redirecting = false;             // a redirect with a Location ended the transfer
    bool stoppedByUs = false;             // a callback ended the transfer on purpose
    std::vector<std::string> cookieNames; // of this answer's Set-Cookie lines, in order
    std::exception_ptr thrown;            // what a body handler threw

    // Whether the stop request or the deadline has come (and notes which).
    bool mustEnd();
    // One line of the head; false ends the transfer.
    bool takeHeaderLine(std::string_view line);
    // A piece of the body; false ends the transfer.
    bool takeData(std::string_view piece);

  private:
    bool headEnds();
};

// libcurl's header and write callbacks; their user data is a Hop.
std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* hop);
std::size_t onData(char* data, std::size_t size, std::size_t n, void* hop);

// The request's header lines: the operation's own, Content-Type, and blanks that keep libcurl
// from adding "Expect" and "Accept" of its own.
CurlList headerLines(const HttpRequest& req);

} // namespace vellmore
