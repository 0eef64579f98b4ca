// The demo server: every endpoint of the news-and-markets API, served on 127.0.0.1 from
// deterministic sample data. Used by `vellmore-demo-server` and run in-process by tests.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vellmore::demo {

struct DemoOptions {
    // One line per answered request on standard output.
    bool logRequests = false;
    // Roughly how long one chat answer takes to stream, from the first token to the last.
    std::chrono::milliseconds chatDuration{2000};
    // Worker threads; each open chat stream or idle keep-alive connection holds one.
    int workerThreads = 32;
    // The time the quotes and the live TV schedule are read at; the system clock when empty.
    // Called on worker threads.
    std::function<std::chrono::system_clock::time_point()> clock;
    // Quoted symbols (in any letter case) whose trading halts after their first quote: the first
    // request for each is answered as ever, every later one with 503 "trading halted", so a
    // client's handling of a quote that stops coming can be seen. None by default; symbols
    // without a quote are ignored.
    std::vector<std::string> haltedSymbols;
};

class DemoServer {
  public:
    explicit DemoServer(DemoOptions options = {});
    ~DemoServer(); // stops the server

    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port) and serves on background threads. Returns
    // false, with a reason in `error` when given, if the port cannot be taken or the server was
    // started before. Returns once the server accepts connections.
    bool start(int port, std::string* error = nullptr);

    // The port listened on; 0 before a successful start.
    int port() const;

    // Ends open chat streams, closes every connection and returns once all workers have
    // finished. Safe to call more than once, and from any thread but a worker's.
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vellmore::demo
