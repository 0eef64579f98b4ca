// The client against the scripted loopback server: what goes out, what comes back, and the
// error texts the user sees.
#include "client/client.h"
#include "client/client_testing.h"
#include "gzip.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

namespace vellmore {
namespace {

using test::Chunk;
using test::TestServer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::stop_token noStop() {
    return {};
}

// ---------------------------------------------------------------------------------------------
// What each operation sends

struct SentCase {
    std::string name;
    std::function<void(const Client&)> call;
    std::string method;
    std::string target;
    std::string body;
    std::string contentType; // "" = header absent
    std::string accept;      // "" = header absent
};

TEST(Requests, EachOperationSendsExactlyThis) {
    const std::vector<SentCase> cases = {
        {"feed global", [](const Client& c) { c.Feed(noStop(), "global", "en", 40); }, "GET",
         "/api/home-feed?lang=en&n=40", "", "", "application/json"},
        {"feed market", [](const Client& c) { c.Feed(noStop(), "ee", "et", 40); }, "GET",
         "/api/home-feed?lang=et&market=ee&n=40", "", "", "application/json"},
        {"feed capital Global is sent", [](const Client& c) { c.Feed(noStop(), "Global", "", 7); },
         "GET", "/api/home-feed?market=Global&n=7", "", "", "application/json"},
        {"feed empty codes, n 0", [](const Client& c) { c.Feed(noStop(), "", "", 0); }, "GET",
         "/api/home-feed?n=40", "", "", "application/json"},
        {"feed negative n, escaping", [](const Client& c) { c.Feed(noStop(), "a b", "x&y", -5); },
         "GET", "/api/home-feed?lang=x%26y&market=a+b&n=40", "", "", "application/json"},
        {"story 0", [](const Client& c) { c.Story(noStop(), 0, {}); }, "GET", "/api/news/0", "", "",
         "application/json"},
        {"story negative", [](const Client& c) { c.Story(noStop(), -17, {}); }, "GET",
         "/api/news/-17", "", "", "application/json"},
        {"tv", [](const Client& c) { c.TV(noStop()); }, "GET", "/api/tv", "", "",
         "application/json"},
        {"quote", [](const Client& c) { c.Quote(noStop(), "NOKIA.HE"); }, "GET",
         "/api/company/NOKIA.HE", "", "", "application/json"},
        {"quote escaped", [](const Client& c) { c.Quote(noStop(), "A/B C"); }, "GET",
         "/api/company/A%2FB%20C", "", "", "application/json"},
        {"quote empty", [](const Client& c) { c.Quote(noStop(), ""); }, "GET", "/api/company/", "",
         "", "application/json"},
        {"vote", [](const Client& c) { c.Vote(noStop(), 42, "up"); }, "POST", "/api/react",
         "id=42&vote=up", "application/x-www-form-urlencoded", ""},
        {"vote negative id", [](const Client& c) { c.Vote(noStop(), -1, "neutral"); }, "POST",
         "/api/react", "id=-1&vote=neutral", "application/x-www-form-urlencoded", ""},
        {"subscribe trims", [](const Client& c) { c.Subscribe(noStop(), " \u00a0a.b+c@d.ee \n"); },
         "POST", "/brief/subscribe", "email=a.b%2Bc%40d.ee&tz=Europe%2FTallinn",
         "application/x-www-form-urlencoded", ""},
        {"subscribe empty", [](const Client& c) { c.Subscribe(noStop(), "  "); }, "POST",
         "/brief/subscribe", "email=&tz=Europe%2FTallinn", "application/x-www-form-urlencoded", ""},
        {"chat",
         [](const Client& c) { c.StreamChat(noStop(), "  Is <A> & B \"up\"?\n", "en", {}); },
         "POST", "/api/chat?lang=en", R"({"q":"Is \u003cA\u003e \u0026 B \"up\"?"})",
         "application/json", "text/event-stream"},
        {"chat no language", [](const Client& c) { c.StreamChat(noStop(), "q", "", {}); }, "POST",
         "/api/chat?lang=", R"({"q":"q"})", "application/json", "text/event-stream"},
    };
    for (const auto& c : cases) {
        TestServer server;
        const auto client = NewClient(server.url());
        c.call(*client);
        const auto got = server.requests();
        ASSERT_EQ(got.size(), 1u) << c.name;
        const auto& r = got[0];
        EXPECT_EQ(r.method, c.method) << c.name;
        EXPECT_EQ(r.target, c.target) << c.name;
        EXPECT_EQ(r.body, c.body) << c.name;
        EXPECT_EQ(r.hasHeader("Content-Type"), !c.contentType.empty()) << c.name;
        EXPECT_EQ(r.header("Content-Type"), c.contentType) << c.name;
        EXPECT_EQ(r.hasHeader("Accept"), !c.accept.empty()) << c.name;
        EXPECT_EQ(r.header("Accept"), c.accept) << c.name;
        EXPECT_EQ(r.header("Accept-Encoding"), "gzip") << c.name;
        EXPECT_EQ(r.header("User-Agent"), kUserAgent) << c.name;
        EXPECT_EQ(r.header("User-Agent").rfind("vellmore/", 0), 0u) << c.name;
        if (c.method == "POST") {
            EXPECT_EQ(r.header("Content-Length"), std::to_string(c.body.size()));
        }
    }
}

TEST(NewClient, NormalisesTheBase) {
    EXPECT_EQ(NewClient("")->Base, defaultBaseURL);
    EXPECT_EQ(NewClient(" \t\u00a0 ")->Base, defaultBaseURL);
    EXPECT_EQ(NewClient("///")->Base, defaultBaseURL);
    EXPECT_EQ(NewClient(" https://h.example/api// \n")->Base, "https://h.example/api");

    TestServer server;
    const auto client = NewClient("  " + server.url() + "/api/ ");
    client->Feed(noStop(), "global", "en", 40);
    ASSERT_TRUE(server.waitForRequests(1, 1s));
    EXPECT_EQ(server.requests()[0].target, "/api/api/home-feed?lang=en&n=40");
}

TEST(NewClient, UnusableBaseFailsWithoutSending) {
    TestServer server;
    const std::string hostPort = server.url().substr(std::string("http://").size());
    for (const std::string& base : {hostPort, "ftp://" + hostPort, std::string("http://[::1")}) {
        const auto client = NewClient(base);
        EXPECT_TRUE(client->TV(noStop()).error.has_value()) << base;
        EXPECT_TRUE(client->Vote(noStop(), 1, "up").error.has_value()) << base;
    }
    EXPECT_TRUE(server.requests().empty());
}

// While the HTTP machinery is held (as start-up holds it until the window is painted), requests
// wait without sending anything; a stop request ends a wait at once, and the release lets the
// others through in full.
TEST(HeldTransport, RequestsWaitForTheReleaseAndAStopEndsTheWait) {
    TestServer server;
    server.on("GET", "/api/tv", TestServer::json(R"({"now":"News at six","next":"Markets"})"));
    const auto client = NewClient(server.url());
    holdTransport();
    struct Released {
        ~Released() { releaseTransport(); } // also when an assertion ends the test early
    } released;

    std::stop_source stop;
    std::jthread stopped, waiting;
    Result<TVSchedule> stoppedResult, waitingResult;
    std::atomic<bool> stoppedDone{false}, waitingDone{false};
    stopped = std::jthread([&] {
        stoppedResult = client->TV(stop.get_token());
        stoppedDone = true;
    });
    waiting = std::jthread([&] {
        waitingResult = client->TV(noStop());
        waitingDone = true;
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(stoppedDone);
    EXPECT_FALSE(waitingDone);
    EXPECT_TRUE(server.requests().empty());

    const auto stoppedAt = Clock::now();
    stop.request_stop();
    stopped.join();
    EXPECT_LT(Clock::now() - stoppedAt, 1s);
    EXPECT_EQ(stoppedResult.error, "request cancelled");
    EXPECT_FALSE(waitingDone);

    releaseTransport();
    waiting.join();
    ASSERT_TRUE(waitingResult.ok()) << *waitingResult.error;
    EXPECT_EQ(waitingResult.value.Now, "News at six");
    EXPECT_EQ(server.requests().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Error texts

TEST(Errors, TextsAreVerbatim) {
    TestServer server;
    server.on("GET", "/api/tv", TestServer::status(404));
    server.on("GET", "/api/home-feed", TestServer::status(500, "{\"items\":[]}"));
    server.on("GET", "/api/news/17", TestServer::status(410));
    server.on("GET", "/api/company/X", TestServer::status(503));
    server.on("POST", "/api/react", TestServer::status(403, "{\"up\":1}"));
    server.on("POST", "/brief/subscribe", TestServer::status(500));
    const auto client = NewClient(server.url());

    EXPECT_EQ(client->TV(noStop()).error, "/api/tv 404 Not Found");
    EXPECT_EQ(client->Feed(noStop(), "ee", "en", 40).error,
              "/api/home-feed?lang=en&market=ee&n=40 500 Internal Server Error");
    EXPECT_EQ(client->Story(noStop(), 17, {}).error, "/api/news/17 410 Gone");
    EXPECT_EQ(client->Quote(noStop(), "X").error, "/api/company/X 503 Service Unavailable");
    EXPECT_EQ(client->Vote(noStop(), 1, "up").error, "vote 403 Forbidden");
    EXPECT_EQ(client->Subscribe(noStop(), "a@b.ee").error, "brief 500 Internal Server Error");
    EXPECT_EQ(client->StreamChat(noStop(), " \u3000\n", "en", {}).error, "ask something");
    EXPECT_EQ(server.requests().size(), 6u); // the blank question sent nothing

    server.on("POST", "/api/chat", TestServer::status(502, " \n  upstream  went away \r\n\n"));
    auto chat = client->StreamChat(noStop(), "q", "en", {});
    EXPECT_EQ(chat.error, "chat 502 Bad Gateway upstream  went away");
    EXPECT_TRUE(chat.value.Answer.empty());
    server.on("POST", "/api/chat", TestServer::status(502));
    EXPECT_EQ(client->StreamChat(noStop(), "q", "en", {}).error, "chat 502 Bad Gateway ");
}

// Answers one connection with a fixed HTTP/1.1 answer, for status lines that the test server
// cannot write (its reason phrases are always the standard ones).
class RawServer {
  public:
#ifdef _WIN32
    using Socket = SOCKET;
#else
    using Socket = int;
#endif
    explicit RawServer(std::string answer) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, answer = std::move(answer)] {
            const Socket conn = ::accept(fd_, nullptr, nullptr);
            if (conn == invalid) return;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const auto n = ::recv(conn, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            [[maybe_unused]] const auto written =
                ::send(conn, answer.data(), static_cast<int>(answer.size()), 0);
            shutDown(conn);
            closeSocket(conn);
        });
    }
    ~RawServer() {
#ifdef _WIN32
        // Only closing the socket ends a waiting accept() there.
        closeSocket(fd_);
        thread_.join();
#else
        shutDown(fd_);
        thread_.join();
        closeSocket(fd_);
#endif
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(port_);
    }

  private:
#ifdef _WIN32
    static constexpr Socket invalid = INVALID_SOCKET;
    static void shutDown(Socket s) {
        ::shutdown(s, SD_BOTH);
    }
    static void closeSocket(Socket s) {
        ::closesocket(s);
    }
#else
    static constexpr Socket invalid = -1;
    static void shutDown(Socket s) {
        ::shutdown(s, SHUT_RDWR);
    }
    static void closeSocket(Socket s) {
        ::close(s);
    }
#endif
    Socket fd_ = invalid;
    int port_ = 0;
    std::thread thread_;
};

TEST(Errors, StatusTextIsTheReasonPhraseAsSent) {
    const std::string tail = "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    {
        RawServer raw("HTTP/1.1 404 Nope, Not Here" + tail);
        EXPECT_EQ(NewClient(raw.url())->TV(noStop()).error, "/api/tv 404 Nope, Not Here");
    }
    {
        RawServer raw("HTTP/1.1 403 go away" + tail);
        EXPECT_EQ(NewClient(raw.url())->Vote(noStop(), 1, "up").error, "vote 403 go away");
    }
    {
        RawServer raw("HTTP/1.0 599 Odd One" + tail);
        EXPECT_EQ(NewClient(raw.url())->Subscribe(noStop(), "a@b.ee").error, "brief 599 Odd One");
    }
}

TEST(Errors, ConnectionRefusedIsTheHttpClientsError) {
    std::string url;
    {
        TestServer gone;
        url = gone.url();
    }
    const auto r = NewClient(url)->Feed(noStop(), "", "", 40);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_NE(r.error->find("onnect"), std::string::npos) << *r.error;
    EXPECT_TRUE(r.value.empty());
}

// ---------------------------------------------------------------------------------------------
// Reads

TEST(Feed, AnswersDecodeByTheReadingRules) {
    struct Case {
        std::string name;
        int status;
        std::string body;
        std::size_t wantItems;
        bool wantError;
    };
    const std::vector<Case> cases = {
        {"two items", 200, R"({"items":[{"id":1,"title":"a"},{"ID":2,"TITLE":"b"}],"next":"x"})", 2,
         false},
        {"no items", 200, R"({"other":[1]})", 0, false},
        {"items null", 200, R"({"items":null})", 0, false},
        {"just null", 200, "null", 0, false},
        {"204 empty", 204, "", 0, true},
        {"text id fails all", 200, R"({"items":[{"id":1},{"id":"12"}]})", 0, true},
        {"3xx without Location is the answer", 300, R"({"items":[{"id":3}]})", 1, false},
        {"html", 200, "<html></html>", 0, true},
    };
    for (const auto& c : cases) {
        TestServer server;
        server.on("GET", "/api/home-feed", TestServer::json(c.body, c.status));
        const auto r = NewClient(server.url())->Feed(noStop(), "", "en", 40);
        EXPECT_EQ(r.value.size(), c.wantItems) << c.name;
        EXPECT_EQ(r.error.has_value(), c.wantError) << c.name << ": " << r.error.value_or("");
    }
}

TEST(Feed, KeepsOrderAndFields) {
    TestServer server;
    server.on("GET", "/api/home-feed",
              TestServer::json(R"({"items":[{"id":9,"Title":"T","Label":"L","Summary":"S",)"
                               R"("Publisher":"P","when":"W"},{"id":3}]})"));
    const auto r = NewClient(server.url())->Feed(noStop(), "", "", 40);
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.value.size(), 2u);
    EXPECT_EQ(r.value[0], (Story{9, "T", "L", "S", "P", "W", ""}));
    EXPECT_EQ(r.value[1].ID, 3);
}

TEST(StoryRead, BodyFallbackAndErrors) {
    const Story fallback{17, "Held title", "L", "held summary", "", "", ""};
    struct Case {
        std::string name;
        std::string body;
        int status;
        Story fallback;
        Story want;
        bool wantError;
    };
    const std::vector<Case> cases = {
        {"body from summary",
         R"({"id":17,"Summary":"s"})",
         200,
         {},
         {17, "", "", "s", "", "", "s"},
         false},
        {"empty body",
         R"({"id":17,"Summary":"s","Body":""})",
         200,
         {},
         {17, "", "", "s", "", "", "s"},
         false},
        {"null body",
         R"({"id":17,"Summary":"s","Body":null})",
         200,
         {},
         {17, "", "", "s", "", "", "s"},
         false},
        {"own body",
         R"({"id":17,"Summary":"s","Body":"b"})",
         200,
         {},
         {17, "", "", "s", "", "", "b"},
         false},
        {"other id returned as it came",
         R"({"id":99,"Title":"x"})",
         200,
         {},
         {99, "x", "", "", "", "", ""},
         false},
        {"just null", "null", 200, {}, {}, false},
        {"404 with matching fallback", "", 404, fallback, fallback, false},
        {"bad body with matching fallback", R"({"id":"17","Title":"x"})", 200, fallback, fallback,
         false},
        {"404 with fallback of other id", "", 404, {18, "t", "", "", "", "", ""}, {}, true},
        {"404 with untitled fallback", "", 404, {17, "", "", "s", "", "", ""}, {}, true},
        {"partly decoded not returned", R"({"id":"17","Title":"x"})", 200, {}, {}, true},
    };
    for (const auto& c : cases) {
        TestServer server;
        server.on("GET", "/api/news/17", TestServer::json(c.body, c.status));
        const auto r = NewClient(server.url())->Story(noStop(), 17, c.fallback);
        EXPECT_EQ(r.value, c.want) << c.name;
        EXPECT_EQ(r.error.has_value(), c.wantError) << c.name;
        if (c.status == 404 && c.wantError) {
            EXPECT_EQ(r.error, "/api/news/17 404 Not Found");
        }
    }
}

TEST(TV, NowAndNext) {
    struct Case {
        std::string body;
        std::string now, next;
        bool wantError;
    };
    const std::vector<Case> cases = {
        {R"({"now":"News","next":"Markets"})", "News", "Markets", false},
        {R"({"now":"News"})", "News", "", false},
        {R"({"Now":"A","NEXT":"B"})", "A", "B", false},
        {R"({"now":1,"next":"B"})", "", "", true},
    };
    for (const auto& c : cases) {
        TestServer server;
        server.on("GET", "/api/tv", TestServer::json(c.body));
        const auto r = NewClient(server.url())->TV(noStop());
        EXPECT_EQ(r.value.Now, c.now) << c.body;
        EXPECT_EQ(r.value.Next, c.next) << c.body;
        EXPECT_EQ(r.error.has_value(), c.wantError) << c.body;
    }
}

TEST(Quote, ExactKeysAndTextsOnly) {
    struct Case {
        std::string body;
        Company want;
        bool wantError;
    };
    const std::vector<Case> cases = {
        {R"({"symbol":"NOKIA.HE","name":"Nokia","price":"3.9","currency":"EUR","change":"+0.1",)"
         R"("change_pct":"2.6","pe":"11","market_cap":"22B","revenue":"24B","extra":"x"})",
         {"NOKIA.HE", "Nokia", "3.9", "EUR", "+0.1", "2.6", "11", "22B", "24B"},
         false},
        {R"({"Price":"1","name":null,"symbol":"S"})", {"S", "", "", "", "", "", "", "", ""}, false},
        {"null", {}, false},
        {R"({"price":12.5,"name":"N"})", {}, true},
        {R"({"name":"N","volume":100})", {}, true},
    };
    for (const auto& c : cases) {
        TestServer server;
        server.on("GET", "/api/company/NOKIA.HE", TestServer::json(c.body));
        const auto r = NewClient(server.url())->Quote(noStop(), "NOKIA.HE");
        EXPECT_EQ(r.value, c.want) << c.body;
        EXPECT_EQ(r.error.has_value(), c.wantError) << c.body;
    }
}

// ---------------------------------------------------------------------------------------------
// Posts

TEST(Vote, TallyLineOrTheReadersError) {
    struct Case {
        std::string name;
        std::string body;
        std::string want;
        bool wantError;
    };
    const std::string cutAt4096 = R"({"up":3,"pad":")" + std::string(5000, 'x') + "\"}";
    const std::vector<Case> cases = {
        {"small letters with nudge", R"({"up":3,"neutral":1,"down":0,"nudge":true})",
         "Up 3 · Neutral 1 · Down 0 · Register free to keep your votes", false},
        {"no nudge", R"({"Up":10,"Neutral":0,"Down":2,"Nudge":false})",
         "Up 10 · Neutral 0 · Down 2", false},
        {"missing members", R"({"down":2})", "Up 0 · Neutral 0 · Down 2", false},
        {"html page", "<html><body>thanks</body></html>", "", true},
        {"cut at 4096 bytes", cutAt4096, "", true},
        {"up is a text", R"({"up":"3","down":2})", "", true},
        {"nudge is a number", R"({"up":1,"nudge":1})", "", true},
        {"empty", "", "", true},
    };
    for (const auto& c : cases) {
        TestServer server;
        server.on("POST", "/api/react", TestServer::json(c.body));
        const auto r = NewClient(server.url())->Vote(noStop(), 42, "up");
        EXPECT_EQ(r.value, c.want) << c.name;
        EXPECT_EQ(r.error.has_value(), c.wantError) << c.name;
        if (r.error) {
            EXPECT_EQ(r.error->rfind("json: ", 0), 0u) << c.name << ": " << *r.error;
        }
    }
}

TEST(Subscribe, OutcomeFromTheFinalQuery) {
    struct Case {
        std::string location; // "" = plain 200
        std::string want;
        std::string wantError;
    };
    const std::vector<Case> cases = {
        {"", "Check your email to confirm the 8:00 brief.", ""},
        {"/brief/done?s=ok", "Check your email to confirm the 8:00 brief.", ""},
        {"/brief/done?s=later", "Saved. The brief mailer is not sending yet.", ""},
        {"/brief/done?s=later&s=bad", "", "enter a valid email"},
        {"/brief/done?s=badly", "", "enter a valid email"},
        {"/brief/done?xs=bad", "", "enter a valid email"},
        {"/brief/done#s=bad", "Check your email to confirm the 8:00 brief.", ""},
        {"/brief/done/s=bad", "Check your email to confirm the 8:00 brief.", ""},
    };
    for (const auto& c : cases) {
        TestServer server;
        if (c.location.empty())
            server.on("POST", "/brief/subscribe", TestServer::status(200, "ignored"));
        else
            server.on("POST", "/brief/subscribe", TestServer::redirect(c.location, 303));
        server.on("GET", "/brief/done", TestServer::status(200, "s=bad in the body is not read"));
        server.on("GET", "/brief/done/s=bad", TestServer::status(200));
        const auto r = NewClient(server.url())->Subscribe(noStop(), "a@b.ee");
        EXPECT_EQ(r.value, c.want) << c.location;
        EXPECT_EQ(r.error.value_or(""), c.wantError) << c.location;
    }
}

// ---------------------------------------------------------------------------------------------
// Redirects

TEST(Redirects, MethodBodyAndContentTypeByStatus) {
    for (int status : {301, 302, 303, 307, 308}) {
        TestServer server;
        server.on("POST", "/api/react", TestServer::redirect("/moved", status));
        server.on("GET", "/moved", TestServer::json(R"({"up":1})"));
        server.on("POST", "/moved", TestServer::json(R"({"up":2})"));
        const auto r = NewClient(server.url())->Vote(noStop(), 5, "down");
        const auto got = server.requests();
        ASSERT_EQ(got.size(), 2u) << status;
        const bool keeps = status == 307 || status == 308;
        EXPECT_EQ(got[1].method, keeps ? "POST" : "GET") << status;
        EXPECT_EQ(got[1].body, keeps ? "id=5&vote=down" : "") << status;
        EXPECT_EQ(got[1].hasHeader("Content-Type"), keeps) << status;
        EXPECT_EQ(got[1].hasHeader("Content-Length") && got[1].header("Content-Length") != "0",
                  keeps)
            << status;
        EXPECT_EQ(r.value, keeps ? "Up 2 · Neutral 0 · Down 0" : "Up 1 · Neutral 0 · Down 0");
    }
}

TEST(Redirects, HeadersGoAlongAndGetStaysGet) {
    TestServer server;
    server.on("GET", "/api/tv", TestServer::redirect("/tv2", 301));
    server.on("GET", "/tv2", TestServer::json(R"({"now":"x"})"));
    const auto r = NewClient(server.url())->TV(noStop());
    EXPECT_EQ(r.value.Now, "x");
    const auto got = server.requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].header("Accept"), "application/json");
}

TEST(Redirects, AtMostTenRequests) {
    for (int redirects : {9, 10}) {
        TestServer server;
        for (int i = 0; i < 12; ++i) {
            const std::string path = i == 0 ? "/api/tv" : "/r" + std::to_string(i);
            if (i < redirects)
                server.on("GET", path, TestServer::redirect("/r" + std::to_string(i + 1)));
            else
                server.on("GET", path, TestServer::json(R"({"now":"end"})"));
        }
        const auto r = NewClient(server.url())->TV(noStop());
        EXPECT_EQ(server.requests().size(), 10u) << redirects;
        EXPECT_EQ(r.error.has_value(), redirects == 10) << redirects;
        EXPECT_EQ(r.value.Now, redirects == 10 ? "" : "end");
    }
}

TEST(Redirects, OnlyToHttpAndHttpsAndParsableLocations) {
    for (const char* location : {"file:///etc/passwd", "ftp://127.0.0.1/x", "http://[::1"}) {
        TestServer server;
        server.on("GET", "/api/tv", TestServer::redirect(location));
        const auto r = NewClient(server.url())->TV(noStop());
        EXPECT_TRUE(r.error.has_value()) << location;
        EXPECT_EQ(server.requests().size(), 1u) << location;
    }
}

TEST(Redirects, CredentialsStayWithTheirHost) {
    TestServer origin, other;
    const std::string port = std::to_string(origin.port());
    origin.on("GET", "/api/tv", TestServer::redirect("/same"));
    origin.on("GET", "/same", TestServer::redirect(other.url() + "/away"));
    other.on("GET", "/away", TestServer::redirect("http://localhost:" + port + "/back"));
    origin.on("GET", "/back", TestServer::json(R"({"now":"ok"})"));
    const auto r = NewClient("http://user:pa%20ss@127.0.0.1:" + port)->TV(noStop());
    EXPECT_EQ(r.value.Now, "ok") << r.error.value_or("");
    const auto sent = origin.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].header("Authorization"), "Basic dXNlcjpwYSBzcw=="); // user:pa ss
    EXPECT_EQ(sent[1].header("Authorization"), "Basic dXNlcjpwYSBzcw==");
    EXPECT_FALSE(sent[2].hasHeader("Authorization")); // "localhost" is another host name
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_FALSE(other.requests()[0].hasHeader("Authorization"));
}

// ---------------------------------------------------------------------------------------------
// Cookies

TEST(Cookies, KeptPerClientIncludingFromRedirects) {
    TestServer server;
    server.on("GET", "/api/tv", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Set-Cookie", "a=1; Path=/");
        res.set_header("Location", "/tv2");
    });
    server.on("GET", "/tv2", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "b=2; Path=/");
        res.set_content(R"({"now":"x"})", "application/json");
    });
    const auto first = NewClient(server.url());
    const auto second = NewClient(server.url());
    first->TV(noStop());
    first->Vote(noStop(), 1, "up");
    second->Vote(noStop(), 1, "up");
    const auto got = server.requests();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].header("Cookie"), "a=1");
    const std::string both = got[2].header("Cookie"); // order is the store's
    EXPECT_TRUE(both == "a=1; b=2" || both == "b=2; a=1") << both;
    EXPECT_FALSE(got[3].hasHeader("Cookie"));
}

TEST(Cookies, SharedByConcurrentCallsOfOneClient) {
    TestServer server;
    server.on("GET", "/api/tv", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=s1; Path=/");
        res.set_content("{}", "application/json");
    });
    std::atomic<int> withCookie{0};
    server.on("GET", "/api/home-feed", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Cookie") == "session=s1") ++withCookie;
        res.set_content(R"({"items":[{"id":1}]})", "application/json");
    });
    const auto client = NewClient(server.url());
    ASSERT_FALSE(client->TV(noStop()).error);
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 5; ++k)
                if (client->Feed(noStop(), "", "", 40).value.size() == 1) ++ok;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 40);
    EXPECT_EQ(withCookie.load(), 40);
}

// ---------------------------------------------------------------------------------------------
// Limits (bytes counted after gzip is undone)

httplib::Server::Handler gzipped(std::string plain, int status = 200) {
    auto packed = std::make_shared<std::string>(test::gzip(plain));
    return [packed, status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_header("Content-Encoding", "gzip");
        res.set_content(*packed, "application/json");
    };
}

TEST(Limits, NoReadPastTheLimitEvenWhenGzipInflates) {
    const std::size_t tenMiB = 10 * 1024 * 1024;
    // Valid up to each limit, garbage right after it: only a read that stops at the limit decodes.
    const auto padTo = [](std::string head, std::size_t limit, std::size_t total) {
        head.resize(limit, ' ');
        head += "garbage";
        head.resize(total, 'x');
        return head;
    };
    TestServer server;
    server.on("GET", "/api/home-feed",
              gzipped(padTo(R"({"items":[{"id":1}]})", 2 * 1024 * 1024, tenMiB)));
    server.on("POST", "/api/react", gzipped(padTo(R"({"up":4})", 4096, tenMiB)));
    server.on("POST", "/api/chat", gzipped(std::string(tenMiB, 'x'), 500));
    const auto client = NewClient(server.url());

    const auto feed = client->Feed(noStop(), "", "", 40);
    EXPECT_FALSE(feed.error) << *feed.error;
    EXPECT_EQ(feed.value.size(), 1u);
    EXPECT_EQ(client->Vote(noStop(), 1, "up").value, "Up 4 · Neutral 0 · Down 0");
    const auto chat = client->StreamChat(noStop(), "q", "en", {});
    EXPECT_EQ(chat.error, "chat 500 Internal Server Error " + std::string(4096, 'x'));
}

TEST(Limits, BodyBeyondTwoMiBIsCutAndFailsToDecode) {
    std::string body =
        R"({"items":[{"id":1,"Title":")" + std::string(3 * 1024 * 1024, 'a') + "\"}]}";
    TestServer server;
    server.on("GET", "/api/home-feed", TestServer::json(body));
    const auto r = NewClient(server.url())->Feed(noStop(), "", "", 40);
    EXPECT_TRUE(r.error.has_value());
    EXPECT_TRUE(r.value.empty());
}

// ---------------------------------------------------------------------------------------------
// The chat stream

struct ChatCase {
    std::string name;
    std::vector<std::string> chunks;
    std::vector<std::string> wantTokens;
    std::string wantAnswer;
    std::vector<std::string> wantCitations;
    std::string wantError; // "" = none
};

TEST(StreamChat, ReadsEventLines) {
    const std::string dash = " \u2014 ";
    const std::vector<ChatCase> cases = {
        {"tokens in order",
         {"data: {\"token\":\"Hel\"}\n\n", "data: {\"token\":\"lo\"}\n\ndata: [DONE]\n"},
         {"Hel", "lo"},
         "Hello",
         {},
         ""},
        {"CRLF lines and a line split over chunks",
         {"data: {\"tok", "en\":\"a\"}\r\n\r\nda", "ta: {\"token\":\"b\"}\r\n"},
         {"a", "b"},
         "ab",
         {},
         ""},
        {"last line without line feed",
         {"data: {\"token\":\"x\"}\ndata: {\"token\":\"y\"}"},
         {"x", "y"},
         "xy",
         {},
         ""},
        {"data: without blank and other fields skipped",
         {"data:{\"token\":\"no\"}\n", ": comment\nevent: token\nid: 1\nDATA: {\"token\":\"no\"}\n",
          "data: {\"token\":\"yes\"}\n"},
         {"yes"},
         "yes",
         {},
         ""},
        {"not JSON skipped",
         {"data: hello\ndata: {\"token\":\"ok\"}\ndata: {\"token\":\"a\"} {}\n"},
         {"ok"},
         "ok",
         {},
         ""},
        {"token then answer in one event",
         {"data: {\"token\":\"ab\"}\n", "data: {\"token\":\"c\",\"answer\":\"Final\"}\n"},
         {"ab", "c"},
         "Final",
         {},
         ""},
        {"case-insensitive members",
         {"data: {\"TOKEN\":\"t\",\"Citations\":[{\"N\":1,\"Label\":\"L\"}]}\n"},
         {"t"},
         "t",
         {"1. L"},
         ""},
        {"citations label, title, neither",
         {"data: "
          "{\"answer\":\"A\",\"citations\":[{\"n\":1,\"label\":\"Reuters\",\"title\":\"Rates\"},"
          "{\"n\":2,\"title\":\"Only title\"},{\"n\":3},{\"n\":4,\"label\":\"L4\"}]}\n"},
         {},
         "A",
         {"1. Reuters" + dash + "Rates", "2. Only title", "4. L4"},
         ""},
        {"empty citations list keeps, label-less list empties",
         {"data: {\"answer\":\"A\",\"citations\":[{\"n\":1,\"label\":\"x\"}]}\n",
          "data: {\"citations\":[]}\n"},
         {},
         "A",
         {"1. x"},
         ""},
        {"entries without text empty the list",
         {"data: {\"answer\":\"A\",\"citations\":[{\"n\":1,\"label\":\"x\"}]}\n",
          "data: {\"citations\":[{\"n\":2}]}\n"},
         {},
         "A",
         {},
         ""},
        {"text n skips the whole line",
         {"data: {\"token\":\"a\"}\n",
          "data: {\"token\":\"b\",\"citations\":[{\"n\":\"1\",\"label\":\"x\"}]}\n"},
         {"a"},
         "a",
         {},
         ""},
        {"white-space tokens only",
         {"data: {\"token\":\" \"}\n", "data: {\"token\":\"\\n\"}\n"},
         {" ", "\n"},
         "",
         {},
         "chat returned no answer"},
        {"citations without answer",
         {"data: {\"citations\":[{\"n\":1,\"label\":\"x\"}]}\n"},
         {},
         "",
         {},
         "chat returned no answer"},
        {"answer trimmed", {"data: {\"answer\":\"  spaced \\u3000\"}\n"}, {}, "spaced", {}, ""},
    };
    for (const auto& c : cases) {
        std::vector<Chunk> chunks;
        for (const auto& s : c.chunks)
            chunks.push_back({5ms, s});
        TestServer server;
        server.on("POST", "/api/chat", server.stream(chunks));
        std::vector<std::string> tokens;
        const auto r =
            NewClient(server.url())->StreamChat(noStop(), "q", "en", [&](const std::string& t) {
                tokens.push_back(t);
            });
        EXPECT_EQ(tokens, c.wantTokens) << c.name;
        EXPECT_EQ(r.value.Answer, c.wantAnswer) << c.name;
        EXPECT_EQ(r.value.Citations, c.wantCitations) << c.name;
        EXPECT_EQ(r.error.value_or(""), c.wantError) << c.name;
    }
}

TEST(StreamChat, LineLimit) {
    for (std::size_t len : {65535u, 65536u, 70000u}) {
        const std::string event =
            "data: {\"token\":\"" + std::string(len - 18, 'z') + "\"}"; // len bytes
        ASSERT_EQ(event.size(), len);
        TestServer server;
        server.on(
            "POST", "/api/chat",
            server.stream(
                {{0ms, "data: {\"token\":\"before\",\"citations\":[{\"n\":1,\"title\":\"t\"}]}\n"},
                 {5ms, event + "\n"},
                 {5ms, "data: {\"token\":\"after\"}\n"}}));
        const auto r = NewClient(server.url())->StreamChat(noStop(), "q", "en", {});
        if (len == 65535) {
            EXPECT_FALSE(r.error) << len;
            EXPECT_EQ(r.value.Answer.size(), std::string("before").size() + (len - 18) + 5);
        } else {
            EXPECT_EQ(r.error, "chat stream: line longer than 65535 bytes") << len;
            EXPECT_EQ(r.value.Answer, "before") << len;
            EXPECT_EQ(r.value.Citations, std::vector<std::string>{"1. t"}) << len;
        }
    }
}

TEST(StreamChat, TimeOutMidStreamKeepsThePartialAnswer) {
    TestServer server;
    server.on("POST", "/api/chat",
              server.stream(
                  {{0ms, "data: {\"token\":\" Hel\",\"citations\":[{\"n\":2,\"label\":\"L\"}]}\n"},
                   {10ms, "data: {\"token\":\"lo \"}\n"}},
                  /*holdOpen=*/true));
    const auto start = Clock::now();
    std::vector<std::string> tokens;
    const auto r =
        NewClientWithTimeout(server.url(), 400ms)
            ->StreamChat(noStop(), "q", "en", [&](const std::string& t) { tokens.push_back(t); });
    EXPECT_GE(Clock::now() - start, 350ms);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_NE(r.error->find("timed out"), std::string::npos) << *r.error;
    EXPECT_EQ(r.value.Answer, "Hello");
    EXPECT_EQ(r.value.Citations, std::vector<std::string>{"2. L"});
    EXPECT_EQ(tokens.size(), 2u);
}

// Room for a loaded machine (the suite shares two cores), and more under ThreadSanitizer, which
// slows every step several-fold; the margin still separates a time-out that fires on time from
// one that does not fire.
#if defined(__SANITIZE_THREAD__)
constexpr auto timeoutMargin = 1s;
#else
constexpr auto timeoutMargin = 500ms;
#endif

// A stream that never ends, with a token every 20 ms until the time-out ends it.
TEST(RealTimeout, TwentySecondsEndAStreamWithThePartialAnswer) {
    TestServer server;
    std::vector<Chunk> chunks{{0ms, "data: {\"token\":\"partial\"}\n"}};
    for (int i = 0; i < 1100; ++i)
        chunks.push_back({20ms, "data: {\"token\":\".\"}\n"});
    server.on("POST", "/api/chat", server.stream(chunks, true));
    const auto start = Clock::now();
    const auto r = NewClient(server.url())->StreamChat(noStop(), "q", "en", {});
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 20s);
    EXPECT_LT(took, 20s + timeoutMargin);
    EXPECT_EQ(r.error, "request timed out after 20000 ms");
    EXPECT_EQ(r.value.Answer.rfind("partial..", 0), 0u);
}

// ---------------------------------------------------------------------------------------------
// Cancellation

TEST(Cancellation, StopEndsABlockedCallPromptly) {
    struct Case {
        std::string name;
        std::function<void(TestServer&)> script;
        std::function<Error(const Client&, std::stop_token)> call;
    };
    const auto feed = [](const Client& c, std::stop_token s) {
        return c.Feed(s, "", "", 40).error;
    };
    const std::vector<Case> cases = {
        {"feed waiting for an answer",
         [](TestServer& s) { s.on("GET", "/api/home-feed", s.hang()); }, feed},
        {"feed in the middle of its body",
         [](TestServer& s) {
             s.on("GET", "/api/home-feed", s.stream({{0ms, "{\"items\":[{\"id\":1}"}}, true));
         },
         feed},
        {"vote waiting for an answer", [](TestServer& s) { s.on("POST", "/api/react", s.hang()); },
         [](const Client& c, std::stop_token s) { return c.Vote(s, 1, "up").error; }},
        {"chat in an open stream",
         [](TestServer& s) {
             s.on("POST", "/api/chat", s.stream({{0ms, "data: {\"token\":\"t\"}\n"}}, true));
         },
         [](const Client& c, std::stop_token s) { return c.StreamChat(s, "q", "", {}).error; }},
    };
    for (const auto& c : cases) {
        TestServer server;
        c.script(server);
        const auto client = NewClient(server.url());
        std::stop_source source;
        Clock::time_point stopped;
        std::thread stopper([&] {
            server.waitForRequests(1, 2s);
            std::this_thread::sleep_for(50ms);
            stopped = Clock::now();
            source.request_stop();
        });
        const Error err = c.call(*client, source.get_token());
        const auto ended = Clock::now();
        stopper.join();
        EXPECT_EQ(err, "request cancelled") << c.name;
        EXPECT_LT(ended - stopped, 500ms) << c.name;
    }
}

TEST(Cancellation, ChatStoppedMidStreamKeepsWhatArrived) {
    TestServer server;
    server.on("POST", "/api/chat", server.stream({{0ms, "data: {\"token\":\"part\"}\n"}}, true));
    std::stop_source source;
    const auto r =
        NewClient(server.url())->StreamChat(source.get_token(), "q", "", [&](const std::string&) {
            source.request_stop();
        });
    EXPECT_EQ(r.error, "request cancelled");
    EXPECT_EQ(r.value.Answer, "part");
}

TEST(StreamChat, ThrowingTokenFunctionLeavesTheClientUsable) {
    TestServer server;
    server.on("POST", "/api/chat", server.stream({{0ms, "data: {\"token\":\"a\"}\n"}}));
    const auto client = NewClient(server.url());
    EXPECT_THROW(client->StreamChat(noStop(), "q", "",
                                    [](const std::string&) { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(client->StreamChat(noStop(), "q", "", {}).value.Answer, "a");
}

TEST(Cancellation, AlreadyStoppedSendsNothing) {
    TestServer server;
    std::stop_source source;
    source.request_stop();
    EXPECT_EQ(NewClient(server.url())->TV(source.get_token()).error, "request cancelled");
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace vellmore
