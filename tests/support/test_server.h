// A scripted HTTP server on 127.0.0.1 (ephemeral port) for client and widget tests.
//
// Each test scripts the routes it needs with on() and reads back what arrived with
// requests(). Handlers run on the server's worker threads; everything here is thread-safe.
// delay() and hold() keep answers back for a while, and inFlight()/maxInFlight() tell how many
// requests under a path prefix were being handled at once.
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

    // Concurrency. A request is in flight from its arrival until its handler returns, including
    // the time delay() or hold() keep it waiting; a streamed answer stops counting once its
    // handler has set up the stream. Prefixes are matched against the path without its query
    // ("/api/company/" covers every symbol); the empty prefix covers every path.
    //
    // Requests under `prefix` wait `d` before their handler runs; a zero `d` removes the delay.
    // Where several delays match, the longest applies.
    void delay(const std::string& prefix, std::chrono::milliseconds d);
    // Requests under `prefix` wait until release(prefix) is called (or the server stops, when
    // they are answered 503 without their handler).
    void hold(const std::string& prefix);
    // Lets the requests held by hold(prefix) go on, and later ones through.
    void release(const std::string& prefix);
    // Requests under `prefix` in flight now, and the most that were in flight at once.
    int inFlight(const std::string& prefix) const;
    int maxInFlight(const std::string& prefix) const;
    // Waits until at least n requests under `prefix` are in flight; false after the time-out.
    bool waitForInFlight(const std::string& prefix, int n, std::chrono::milliseconds timeout) const;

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
    // Requires mutex_ held.
    int inFlightLocked(const std::string& prefix) const;
    bool heldLocked(const std::string& path) const;

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::vector<Recorded> requests_;
    // Every start (+1) and end (-1) of a request's handling, by path, in the order they happened.
    std::vector<std::pair<std::string, int>> flights_;
    std::map<std::string, std::chrono::milliseconds> delays_;
    std::vector<std::string> holds_;
};

} // namespace vellmore::test
