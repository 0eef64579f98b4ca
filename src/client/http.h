// The client's own HTTP client on libcurl: one per Client, with its own cookie store shared by
// every call of that Client, an overall time-out per call that also bounds reading the body,
// redirects followed in our own loop (at most ten requests, http and https only, Basic
// credentials kept for the original host only), gzip, and prompt cancellation through a
// std::stop_token. Thread-safe: any number of calls may run at once.
#pragma once

#include "client.h"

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
    Error error;            // the exchange failed: no answer
    Error readError;        // the answer came but reading its body failed
    bool cancelled = false; // a stop request ended the exchange (error or readError says so)
};

class HttpClient {
  public:
    explicit HttpClient(std::chrono::milliseconds timeout);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Runs one exchange, redirects included. An exception thrown by a body handler ends the
    // transfer and is rethrown here once libcurl is out of the way.
    Exchange perform(std::stop_token stop, HttpRequest request, BodyHandler& body);

  private:
    struct Handles;
    std::unique_ptr<Handles> acquire();
    void release(std::unique_ptr<Handles> h);

    const std::chrono::milliseconds timeout_;
    void* share_ = nullptr; // CURLSH*
    std::mutex shareLocks_[8];
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Handles>> pool_;
};

// The user agent sent with every request.
extern const char* const kUserAgent;

} // namespace vellmore
