/*
 * An HTTP server on a free loopback port, with which tests script replies and watch requests.
 * Every routed request passes through dispatch(), which records it, waits out any delay or hold on
 * its path, and then runs the handler set with on() or answers 404. mutex_ guards the routes,
 * delays, holds and both logs, and arrived_ wakes the waiters whenever a request comes or goes, a
 * hold is lifted or the server stops. stopping_ is the flag that ends every wait here, which the
 * destructor needs to finish.
 */
#include "support/test_server.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#ifndef _WIN32
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace vellmore::test {

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The casts matter: tolower() is undefined for negative values, which a plain char can
        // hold.
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string Recorded::header(const std::string& name) const {
    const auto it = headers.find(name);
    // A missing header and an empty one give the same result.
    return it == headers.end() ? std::string() : it->second;
}

TestServer::TestServer() {
    // Enough workers for several open streams at once.
    server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server_.set_keep_alive_timeout(1);
    server_.set_tcp_nodelay(true);
    server_.set_read_timeout(5, 0);
    server_.set_payload_max_length(64 * 1024 * 1024);
    // The library gets one catch-all for each method; the real routes are looked up in dispatch(),
    // so on() can add or replace them while the server runs.
    const auto all = [this](const httplib::Request& req, httplib::Response& res) {
        dispatch(req, res);
    };
    server_.Get(".*", all);
    server_.Post(".*", all);
    server_.Put(".*", all);
    server_.Delete(".*", all);
    server_.Patch(".*", all);
    server_.Options(".*", all);
    // Binding happens here and not in the thread, so that the port is known to url() as soon as
    // the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() before the server runs would be lost.
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace {

// Whether `fd` is a connection accepted on `port` (rather than the listening socket or a
// client's own).
template <typename Socket> bool acceptedOn(Socket fd, int port) {
    // Descriptors that are not sockets fail this call and are passed over. A client's own end has
    // a different local port, so the port comparison rules it out.
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        addr.sin_family != AF_INET || ntohs(addr.sin_port) != port)
        return false;
    // The listening socket shares its port with the accepted connections, and only this option
    // tells them apart.
    int listening = 0;
    socklen_t optLen = sizeof listening;
    return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&listening),
                        &optLen) == 0 &&
           !listening;
}

// Shuts down the server side of every connection accepted on `port`, so that workers waiting
// on an idle keep-alive connection end at once instead of after the keep-alive time-out.
#ifdef _WIN32
// Windows hands out socket handles as small multiples of four: the first 64 Ki are asked.
void shutDownAccepted(int port) {
    for (UINT_PTR h = 4; h < 65536; h += 4) {
        const auto fd = static_cast<SOCKET>(h);
        if (acceptedOn(fd, port)) ::shutdown(fd, SD_BOTH);
    }
}
#else
void shutDownAccepted(int port) {
    // With the error code, a system without this folder gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        // Shut down but not closed: the descriptor still belongs to the worker using it, which
        // closes it itself.
        if (acceptedOn(fd, port)) ::shutdown(fd, SHUT_RDWR);
    }
}
#endif

} // namespace

TestServer::~TestServer() {
    {
        // Under the lock, so that no waiter in dispatch() misses the change.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    arrived_.notify_all();
    // The order counts: the flag and the wake-up free the requests waiting in dispatch(), stop()
    // ends the accepting, and the shutdown frees idle workers. The join waits for the workers too,
    // so a handler that blocks without watching stopping_ would hold it up.
    server_.stop();
    shutDownAccepted(port_);
    if (thread_.joinable()) thread_.join();
}

std::string TestServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void TestServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    // The path has to match exactly, without the query string; a second call for the same method
    // and path replaces the handler.
    routes_[{method, path}] = std::move(handler);
}

std::vector<Recorded> TestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool TestServer::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts all requests since the start, each on arrival, so it can be satisfied while they are
    // still delayed or held.
    return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

// Sleeps in short pieces so that a stopping server is noticed within milliseconds; false means the
// sleep was cut short.
bool TestServer::sleepFor(std::chrono::milliseconds d) const {
    const auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
        if (stopping_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !stopping_;
}

void TestServer::delay(const std::string& prefix, std::chrono::milliseconds d) {
    std::lock_guard lock(mutex_);
    // A zero or negative delay removes the entry for that prefix.
    if (d.count() > 0)
        delays_[prefix] = d;
    else
        delays_.erase(prefix);
}

void TestServer::hold(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    // Each prefix is kept once, so one release() undoes any number of hold() calls for it.
    if (std::find(holds_.begin(), holds_.end(), prefix) == holds_.end()) holds_.push_back(prefix);
}

void TestServer::release(const std::string& prefix) {
    {
        std::lock_guard lock(mutex_);
        // Only the same prefix is lifted: releasing "/api" leaves a hold on "/api/x" in place.
        holds_.erase(std::remove(holds_.begin(), holds_.end(), prefix), holds_.end());
    }
    arrived_.notify_all();
}

// The caller must hold mutex_. The log has +1 for each arrival and -1 for each end, so the sum is
// what is still running: two in and one out give 1.
int TestServer::inFlightLocked(const std::string& prefix) const {
    int count = 0;
    for (const auto& [path, step] : flights_)
        if (path.starts_with(prefix)) count += step;
    return count;
}

bool TestServer::heldLocked(const std::string& path) const {
    return std::any_of(holds_.begin(), holds_.end(),
                       [&](const std::string& prefix) { return path.starts_with(prefix); });
}

int TestServer::inFlight(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    return inFlightLocked(prefix);
}

// Replays the log, which is never shortened, so the peak can be asked for any prefix afterwards.
// The steps +1, +1, -1, +1 run through 1, 2, 1, 2 and give 2.
int TestServer::maxInFlight(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    int most = 0;
    for (const auto& [path, step] : flights_) {
        if (!path.starts_with(prefix)) continue;
        count += step;
        most = std::max(most, count);
    }
    return most;
}

bool TestServer::waitForInFlight(const std::string& prefix, int n,
                                 std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Requests waiting on a delay or a hold count as in flight, so a test can hold a path and wait
    // here until n requests are stuck on it.
    return arrived_.wait_for(lock, timeout, [&] { return inFlightLocked(prefix) >= n; });
}

void TestServer::dispatch(const httplib::Request& req, httplib::Response& res) {
    Recorded rec;
    rec.method = req.method;
    rec.target = req.target;
    for (const auto& [k, v] : req.headers)
        rec.headers.emplace(k, v);
    rec.body = req.body;
    Handler handler;
    bool go = true;
    {
        std::unique_lock lock(mutex_);
        requests_.push_back(std::move(rec));
        flights_.emplace_back(req.path, 1);
        const auto it = routes_.find({req.method, req.path});
        // Copied so that it can run after the lock is released, unaffected by a later on().
        if (it != routes_.end()) handler = it->second;
        std::chrono::milliseconds wait{0};
        // The longest matching delay wins and they do not add up: with 50 ms on "/api" and 200 ms
        // on "/api/x", a request for "/api/x/1" waits 200 ms.
        for (const auto& [prefix, d] : delays_)
            if (req.path.starts_with(prefix)) wait = std::max(wait, d);
        arrived_.notify_all();
        // Other requests also signal arrived_, so the condition looks only at stopping_; otherwise
        // each arrival would cut the delay short.
        if (wait.count() > 0) arrived_.wait_for(lock, wait, [this] { return stopping_.load(); });
        // Holds are checked after the delay and again at each wake-up, so one set meanwhile still
        // applies, and a path under two held prefixes waits for both.
        arrived_.wait(lock, [&] { return stopping_ || !heldLocked(req.path); });
        go = !stopping_;
    }
    if (!go) {
        res.status = 503;
    } else if (handler) {
        // Runs without the lock, so that other requests and the test's own calls go on while a
        // handler blocks.
        handler(req, res);
    } else {
        res.status = 404;
        res.set_content("404 page not found\n", "text/plain");
    }
    {
        std::lock_guard lock(mutex_);
        // For stream() this comes before the chunks are sent, because the library asks for them
        // after dispatch() returns; a stream being sent is no longer in flight.
        flights_.emplace_back(req.path, -1);
    }
    arrived_.notify_all();
}

Handler TestServer::json(std::string body, int status) {
    return [body = std::move(body), status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "application/json");
    };
}

Handler TestServer::status(int status, std::string body, std::string reason) {
    return [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        // An empty reason leaves the library's own phrase for the status.
        if (!reason.empty()) res.reason = reason;
        res.set_content(body, "text/plain");
    };
}

Handler TestServer::redirect(std::string location, int status) {
    return [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_header("Location", location);
    };
}

// The handler keeps a pointer to this server, so it must not be used after the server is gone.
Handler TestServer::stream(std::vector<Chunk> chunks, bool holdOpen, int status) const {
    return [this, chunks = std::move(chunks), holdOpen, status](const httplib::Request&,
                                                                httplib::Response& res) {
        res.status = status;
        // Made anew for each response, so every request starts at the first chunk; shared because
        // the provider cannot change its own captures between calls.
        auto next = std::make_shared<std::size_t>(0);
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, chunks, holdOpen, next](std::size_t, httplib::DataSink& sink) {
                // Each call sends one chunk, and returning true makes the library ask again. The
                // delay comes before the data, and a chunk without data is just a pause.
                if (*next < chunks.size()) {
                    const Chunk& c = chunks[(*next)++];
                    if (!sleepFor(c.delay)) return false;
                    if (!c.data.empty() && !sink.write(c.data.data(), c.data.size())) return false;
                    return true;
                }
                // Keeps the stream open until the client leaves or the server stops, then returns
                // false so that it ends without the closing chunk that sink.done() sends.
                if (holdOpen) {
                    while (!stopping_ && sink.is_writable())
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    return false;
                }
                sink.done();
                return true;
            });
    };
}

Handler TestServer::hang() const {
    return [this](const httplib::Request&, httplib::Response& res) {
        // Takes up one of the 16 workers until the server stops, and counts as in flight all that
        // time.
        while (!stopping_)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        res.status = 503;
    };
}

} // namespace vellmore::test
