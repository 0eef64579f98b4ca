// The scripted test server's own behaviour where other tests rely on it: holding and delaying
// answers, and counting the requests in flight under a path prefix.
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vellmore::test::TestServer;

// GETs `path` on its own connection; the status, or -1 when no answer came.
int get(int port, const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(20, 0);
    const auto res = client.Get(path);
    return res ? res->status : -1;
}

int get(const TestServer& server, const std::string& path) {
    return get(server.port(), path);
}

TEST(TestServerConcurrency, HeldRequestsAreCountedPerPrefixUntilReleased) {
    TestServer server;
    const std::vector<std::string> symbols = {"A", "B", "C", "D", "E", "F"};
    for (const std::string& symbol : symbols)
        server.on("GET", "/api/company/" + symbol, TestServer::json("{}"));
    server.on("GET", "/api/tv", TestServer::json("{}"));
    server.hold("/api/company/");

    std::vector<std::future<int>> answers;
    for (const std::string& symbol : symbols)
        answers.push_back(std::async(std::launch::async, [&server, symbol] {
            return get(server, "/api/company/" + symbol);
        }));
    ASSERT_TRUE(server.waitForInFlight("/api/company/", 6, 10s));
    EXPECT_EQ(server.inFlight("/api/company/"), 6);
    EXPECT_EQ(server.inFlight("/api/company/C"), 1);
    EXPECT_EQ(server.inFlight("/api/tv"), 0);

    // Other paths are answered meanwhile and are not counted under the held prefix.
    EXPECT_EQ(get(server, "/api/tv"), 200);
    EXPECT_EQ(server.maxInFlight("/api/tv"), 1);
    EXPECT_EQ(server.inFlight("/api/tv"), 0);
    for (auto& answer : answers)
        EXPECT_EQ(answer.wait_for(50ms), std::future_status::timeout) << "answered while held";

    server.release("/api/company/");
    for (auto& answer : answers)
        EXPECT_EQ(answer.get(), 200);
    EXPECT_EQ(server.inFlight("/api/company/"), 0);
    EXPECT_EQ(server.maxInFlight("/api/company/"), 6);
    EXPECT_EQ(server.maxInFlight("/api/company/A"), 1);
    // The /api/tv request came while the six were held.
    EXPECT_EQ(server.maxInFlight(""), 7);
    // A released prefix no longer holds later requests; an unscripted path still answers 404.
    EXPECT_EQ(get(server, "/api/company/A"), 200);
    EXPECT_EQ(get(server, "/api/company/Z"), 404);
}

TEST(TestServerConcurrency, MostInFlightIsWhatTheClientAllowsAtOnce) {
    TestServer server;
    server.on("GET", "/api/company/X", TestServer::json("{}"));
    server.delay("/api/company/", 60ms);

    // Three workers, each with one request at a time.
    constexpr int kWorkers = 3;
    std::vector<std::future<std::vector<int>>> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.push_back(std::async(std::launch::async, [&server] {
            std::vector<int> statuses;
            for (int i = 0; i < 3; ++i) {
                const auto start = std::chrono::steady_clock::now();
                statuses.push_back(get(server, "/api/company/X"));
                // Each answer came after the delay.
                statuses.push_back(std::chrono::steady_clock::now() - start >= 60ms ? 1 : 0);
            }
            return statuses;
        }));
    for (auto& worker : workers)
        EXPECT_EQ(worker.get(), (std::vector<int>{200, 1, 200, 1, 200, 1}));
    EXPECT_EQ(server.maxInFlight("/api/company/"), kWorkers);
    EXPECT_EQ(server.inFlight("/api/company/"), 0);
    EXPECT_EQ(server.requests().size(), 9u);

    // Without the delay the path is answered at once again.
    server.delay("/api/company/", 0ms);
    server.hold("/api/news/");
    EXPECT_EQ(get(server, "/api/company/X"), 200);
}

TEST(TestServerConcurrency, StoppingEndsHeldAndDelayedRequests) {
    auto server = std::make_unique<TestServer>();
    server->on("GET", "/slow", TestServer::json("{}"));
    server->on("GET", "/held", TestServer::json("{}"));
    server->delay("/slow", 60s);
    server->hold("/held");
    // The clients know only the port: the server goes away under them.
    const int port = server->port();
    auto slow = std::async(std::launch::async, [port] { return get(port, "/slow"); });
    auto held = std::async(std::launch::async, [port] { return get(port, "/held"); });
    ASSERT_TRUE(server->waitForInFlight("/", 2, 10s));

    const auto start = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // Neither request reached its handler: a 503 or no answer at all.
    for (int status : {slow.get(), held.get()})
        EXPECT_TRUE(status == 503 || status == -1) << status;
}

} // namespace
