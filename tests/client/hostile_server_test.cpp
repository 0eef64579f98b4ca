// The client against servers that misbehave: streams that never pause or never end, floods of
// tiny events and of cookies, malformed server addresses, and stops racing the end of calls.
#include "client/client.h"
#include "client/client_testing.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <psapi.h>
#else
#include <malloc.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator replaces malloc's; its count of live bytes (GCC ships no header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vellmore {
namespace {

using test::TestServer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An answer that never ends and never pauses for long: `batch` written again and again, after
// `pause`, until the client goes away or the server stops. With no pause the client always has
// data buffered.
test::Handler endless(const TestServer& server, std::string batch,
                      std::chrono::milliseconds pause = 0ms) {
    return [&server, batch, pause](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "text/event-stream", [&server, batch, pause](std::size_t, httplib::DataSink& sink) {
                if (pause > 0ms) server.sleepFor(pause);
                return !server.stopping() && sink.write(batch.data(), batch.size());
            });
    };
}

std::string tokenEvents(int n) {
    std::string batch;
    for (int i = 0; i < n; ++i)
        batch += "data: {\"token\":\"t\"}\n";
    return batch;
}

// Bytes of heap in use by the whole process.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
    // The process's private committed memory: the heap and what else grows with it.
    PROCESS_MEMORY_COUNTERS_EX c{};
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&c),
                         sizeof c);
    return c.PrivateUsage;
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// The reader hands each token on to a consumer that takes a little time (as a user interface
// does), so that the client always has more data buffered than it has handled.
void slowConsumer(const std::string&) {
    std::this_thread::sleep_for(200us);
}

TEST(HostileServer, StopIsHonouredWhileDataKeepsArriving) {
    TestServer server;
    server.on("POST", "/api/chat", endless(server, tokenEvents(256)));
    std::stop_source source;
    Clock::time_point stopped;
    std::thread stopper([&] {
        std::this_thread::sleep_for(1s);
        stopped = Clock::now();
        source.request_stop();
    });
    std::size_t tokens = 0;
    const auto r = NewClient(server.url())
                       ->StreamChat(source.get_token(), "q", "en", [&](const std::string& t) {
                           ++tokens;
                           slowConsumer(t);
                       });
    const auto ended = Clock::now();
    stopper.join();
    EXPECT_EQ(r.error, "request cancelled");
    EXPECT_GT(tokens, 0u);
    EXPECT_EQ(r.value.Answer.size(), tokens); // the partial answer is kept
    // Within a few milliseconds in practice; the bound leaves room for a loaded machine and a
    // sanitizer build, and still sits far below the seconds an unheeded stop takes.
    EXPECT_LT(ended - stopped, 500ms);
}

TEST(HostileServer, TimeOutHoldsWhileDataKeepsArriving) {
    TestServer server;
    server.on("POST", "/api/chat", endless(server, tokenEvents(256)));
    // A JSON read must stay under its 2 MiB limit for a whole second: a trickle of blanks.
    server.on("GET", "/api/home-feed", endless(server, " ", 1ms));
    for (const bool chat : {true, false}) {
        const auto start = Clock::now();
        const auto client = NewClientWithTimeout(server.url(), 1s);
        const Error err = chat ? client->StreamChat({}, "q", "", slowConsumer).error
                               : client->Feed({}, "", "", 40).error;
        const auto took = Clock::now() - start;
        // A JSON read reports the cut-off body's decoding error instead.
        EXPECT_EQ(err.value_or("").find("request timed out") != std::string::npos, chat) << chat;
        EXPECT_TRUE(err.has_value());
        EXPECT_GE(took, 1s) << chat;
        EXPECT_LT(took, 1500ms) << chat;
    }
}

TEST(HostileServer, HundredThousandTinyEventsKeepMemoryBounded) {
    constexpr int kEvents = 100'000;
    TestServer server;
    server.on("POST", "/api/chat", [&server](const httplib::Request&, httplib::Response& res) {
        auto sent = std::make_shared<int>(0);
        res.set_chunked_content_provider("text/event-stream",
                                         [&server, sent](std::size_t, httplib::DataSink& sink) {
                                             if (server.stopping()) return false;
                                             if (*sent == kEvents) {
                                                 sink.done();
                                                 return true;
                                             }
                                             std::string batch;
                                             for (int i = 0; i < 1000; ++i, ++*sent)
                                                 batch += "data: {\"token\":\"x\"}\n";
                                             return sink.write(batch.data(), batch.size());
                                         });
    });
    const std::size_t before = heapInUse();
    std::size_t peak = before;
    int tokens = 0;
    const auto r = NewClient(server.url())->StreamChat({}, "q", "", [&](const std::string& t) {
        ++tokens;
        EXPECT_EQ(t, "x");
        if (tokens % 1000 == 0) peak = std::max(peak, heapInUse());
    });
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(tokens, kEvents);
    EXPECT_EQ(r.value.Answer, std::string(kEvents, 'x'));
    // The answer itself (100 kB) and the transfer buffers; nothing that grows per event.
    EXPECT_LT(peak - before, 4u * 1024 * 1024);
}

TEST(HostileServer, SetCookieFloodKeepsTheJarBounded) {
    TestServer server;
    std::atomic<int> round{0};
    server.on("GET", "/api/tv", [&](const httplib::Request&, httplib::Response& res) {
        const int r = round++;
        for (int k = 0; k < 50; ++k) {
            char cookie[64];
            std::snprintf(cookie, sizeof cookie, "r%dk%d=v; Path=/", r, k);
            res.set_header("Set-Cookie", cookie);
        }
        res.set_content("{}", "application/json");
    });
    server.on("GET", "/api/news/1", TestServer::json(R"({"Title":"t"})"));
    const auto client = NewClient(server.url());
    for (int i = 0; i < 40; ++i)
        ASSERT_FALSE(client->TV({}).error);
    client->Story({}, 1, {});
    const auto got = server.requests();
    const std::string cookies = got.back().header("Cookie");
    std::vector<std::string> names;
    for (std::size_t at = 0; at < cookies.size();) {
        const std::size_t end = std::min(cookies.find("; ", at), cookies.size());
        const std::string pair = cookies.substr(at, end - at);
        names.push_back(pair.substr(0, pair.find('=')));
        at = end + 2;
    }
    EXPECT_EQ(names.size(), 50u);
    // The cookies set last are the ones kept.
    for (int k = 0; k < 50; ++k)
        EXPECT_NE(std::find(names.begin(), names.end(), "r39k" + std::to_string(k)), names.end())
            << k;
}

TEST(HostileServer, MalformedBaseFailsEveryOperationBeforeSending) {
    TestServer server;
    const std::string hostPort = server.url().substr(std::string("http://").size());
    const struct {
        std::string base;
        std::string error;
    } cases[] = {
        {"http:/" + hostPort, "invalid URL: the server address must begin with http://"},
        {"http:///" + hostPort, "invalid URL: the server address must begin with http://"},
        {"HTTPS:/" + hostPort, "invalid URL: the server address must begin with HTTPS://"},
        {"http:" + hostPort, "invalid URL: cannot parse the server address"},
        {"http://", "invalid URL: the server address must begin with http://"}, // "http:" left
        {"http://:" + std::to_string(server.port()),
         "invalid URL: cannot parse the server address"},
        {"http://user@", "invalid URL: cannot parse the server address"},
        {"ftp://" + hostPort,
         "unsupported protocol \"ftp\": the server address must be http or https"},
        {"file:///etc/passwd",
         "unsupported protocol \"file\": the server address must be http or https"},
        {hostPort, "invalid URL: cannot parse the server address"},
        {"//" + hostPort, "invalid URL: cannot parse the server address"},
        {"http://[::1", "invalid URL: cannot parse the server address"},
    };
    for (const auto& c : cases) {
        const auto client = NewClient(c.base);
        const std::vector<Error> errors = {
            client->Feed({}, "", "", 40).error,
            client->Story({}, 1, {}).error,
            client->TV({}).error,
            client->Quote({}, "X").error,
            client->Vote({}, 1, "up").error,
            client->Subscribe({}, "a@b.ee").error,
            client->StreamChat({}, "q", "", {}).error,
        };
        for (const Error& e : errors)
            EXPECT_EQ(e, c.error) << c.base;
    }
    EXPECT_TRUE(server.requests().empty());
    // The same forms of address, well made, do reach the server.
    for (const std::string& good : {"http://" + hostPort, "HTTP://" + hostPort + "/x/"})
        NewClient(good)->TV({});
    EXPECT_EQ(server.requests().size(), 2u);
}

// Calls whose stop request races their end, on more threads than the transport keeps handles
// for, so that handles are destroyed while stops arrive: each call is stopped by its own stopper
// at a random moment between its start and shortly after its end. Run under ASan and TSan.
TEST(HostileServer, StopsRacingTheEndOfCallsAreSafe) {
    constexpr int kThreads = 12;
    TestServer server;
    server.on("GET", "/api/tv", TestServer::json(R"({"now":"n"})"));
    const auto client = NewClient(server.url());
    std::atomic<int> calls{0}, failures{0};
    std::vector<std::thread> threads;
    const auto until = Clock::now() + 2s;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            while (Clock::now() < until) {
                std::stop_source source;
                std::thread stopper([source, delay = random() % 3000]() mutable {
                    std::this_thread::sleep_for(std::chrono::microseconds(delay));
                    source.request_stop();
                });
                const Error err = client->TV(source.get_token()).error;
                stopper.join();
                ++calls;
                if (err && *err != "request cancelled") ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_GT(calls.load(), kThreads);
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace vellmore
