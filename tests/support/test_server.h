// A scripted HTTP server on 127.0.0.1 (ephemeral port) for client and widget tests.
//
// Each test scripts the routes it needs with on() and reads back what arrived with
// requests(). Handlers run on the server's worker threads; everything here is thread-safe.
// Unscripted paths answer 404. The destructor stops the server promptly, also while
// handlers are waiting, streams are open (they watch stopping()) or clients keep idle
// connections. Notes on the underlying cpp-httplib: it serves 16 connections at once here
// (each open stream or idle keep-alive connection holds one), form-encoded request bodies
// over 8 KiB are answered 413 by the library itself, and constructing a server makes the
// process ignore SIGPIPE.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellmore::test {

// Header names compared without regard to letter case.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// One request as it arrived.
struct Recorded {
    std::string method;
    std::string target; // path with query, as sent
    std::multimap<std::string, std::string, NoCaseLess> headers;
    std::string body;

    bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
    // The first value of a header, or "" when absent.
    std::string header(const std::string& name) const;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// One piece of a streamed answer: wait `delay`, then send `data`.
struct Chunk {
    std::chrono::milliseconds delay{0};
    std::string data;
};

class TestServer {
  public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // "http://127.0.0.1:PORT"
    std::string url() const;
    int port() const { return port_; }

    // Scripts `method` ("GET", "POST", ...) on `path` (without query). A later call for the
    // same route replaces the earlier one.
    void on(const std::string& method, const std::string& path, Handler handler);

    std::vector<Recorded> requests() const;
    // Waits until at least n requests have arrived; false after the time-out.
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;

    // True once the server is being stopped; long-running handlers should end then.
    bool stopping() const { return stopping_.load(); }
    // Sleeps up to `d`, returning early (false) when the server stops.
    bool sleepFor(std::chrono::milliseconds d) const;

    // Handlers for common answers.
    static Handler json(std::string body, int status = 200);
    static Handler status(int status, std::string body = "", std::string reason = "");
    static Handler redirect(std::string location, int status = 302);
    // Sends the chunks as a chunked "text/event-stream" answer; with holdOpen the stream then
    // stays open until the server stops or the client goes away.
    Handler stream(std::vector<Chunk> chunks, bool holdOpen = false, int status = 200) const;
    // Sends nothing until the server stops.
    Handler hang() const;

  private:
    void dispatch(const httplib::Request& req, httplib::Response& res);

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::vector<Recorded> requests_;
};

} // namespace vellmore::test
