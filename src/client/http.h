// The client's own HTTP client on libcurl: one per Client, with its own cookie store shared by
// every call of that Client (at most 50 cookies per host and 300 in all; those set longest ago
// go first), an overall time-out per call that also bounds reading the body, redirects followed
// in our own loop (at most ten requests, http and https only, Basic credentials kept for the
// original host only), gzip, and cancellation through a std::stop_token. A stop request and the
// time-out end a call within milliseconds, also while data keeps arriving. A request URL that is
// not an absolute http(s) URL with "//" and a host fails before anything is sent. Thread-safe:
// any number of calls may run at once.
#pragma once

#include "client/client.h"
#include "client/error.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellmore {

struct HttpRequest {
    std::string method = "GET"; // "GET" or "POST"
    std::string url;
    std::vector<std::string> headers; // "Name: value", Content-Type excluded
    std::string contentType;          // empty: none
    std::string body;
};

// How the final answer's body is consumed; both run on the calling thread.
struct BodyHandler {
    // The final answer's head is in; return false to read none of the body.
    std::function<bool(long status)> head;
    // A piece of the (decompressed) body; return false to stop reading. Stopping is no error.
    std::function<bool(std::string_view piece)> data;
};

struct Exchange {
    long status = 0;
    std::string statusText; // "404 Not Found"
    std::string finalURL;   // the URL of the last request made, query included
    Error error;            // the exchange failed: no answer (kind: Cancelled, TimedOut,
                            // CouldNotConnect, InvalidInput or Transfer)
    Error readError;        // the answer came but reading its body failed
    bool cancelled = false; // a stop request ended the exchange (error or readError says so)
};

// Runs exchanges; the libcurl implementation lives in the transport module.
class HttpTransport {
  public:
    virtual ~HttpTransport() = default;
    // Runs one exchange, redirects included. An exception thrown by a body handler ends the
    // transfer and is rethrown here once libcurl is out of the way.
    virtual Exchange perform(std::stop_token stop, HttpRequest request, BodyHandler& body) = 0;
};

// The client's HTTP client: makes its transport on the first exchange, loading the transport
// module first if no other HttpClient has; while the transport is held (holdTransport), an
// exchange first waits for its release.
class HttpClient {
  public:
    explicit HttpClient(std::chrono::milliseconds timeout);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // See HttpTransport::perform. When the transport cannot be had, the exchange fails with
    // an error that says why.
    Exchange perform(std::stop_token stop, HttpRequest request, BodyHandler& body);

  private:
    const std::chrono::milliseconds timeout_;
    std::once_flag made_;
    std::unique_ptr<HttpTransport> transport_;
    Error unavailable_;
};

// The transport module's entry point.
using MakeTransport = HttpTransport* (*)(long long timeoutMs, const char* userAgent);
inline constexpr char kMakeTransportSymbol[] = "vellmore_make_http_transport";

} // namespace vellmore
