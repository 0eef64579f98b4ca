// The kind of each error the client returns, for every way a call can fail, next to the text
// the user sees (which other tests pin down).
#include "client/client.h"
#include "client/client_testing.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vellmore {
namespace {

using test::TestServer;
using namespace std::chrono_literals;

// Each row of the table pairs a server script with one client call and the kind of error that call
// must return. A new way to fail needs only a new row; the loop at the end does all the checking.
TEST(ErrorKinds, EachWayACallFails) {
    std::string refusingURL;
    {
        // This server lives only until the closing brace, while its URL is kept outside. The
        // "refused connection" case relies on nothing listening at that address by the time the
        // loop runs.
        TestServer gone;
        refusingURL = gone.url();
    }
    // The stop is requested before any case runs, so a token taken from this source is already
    // stopped when the call receives it.
    std::stop_source stopped;
    stopped.request_stop();

    struct Case {
        std::string name;
        // Runs before the call and registers the answers the server will give.
        std::function<void(TestServer&)> script;
        // The call, given the scripted server's URL.
        std::function<Error(const std::string& url)> call;
        ErrorKind kind;
        // Rows of other kinds leave this out, and the loop compares it for them too, so a time-out
        // or decoding error must report status 0.
        long status = 0; // for HttpStatus
    };
    const auto nothing = [](TestServer&) {};
    // The rows are filled by position: name, script, call, kind and, where it applies, status. The
    // lambdas with [&] refer to refusingURL and stopped, so both must outlive this vector.
    const std::vector<Case> cases = {
        {"time-out waiting for the answer", [](TestServer& s) { s.on("GET", "/api/tv", s.hang()); },
         [](const std::string& url) { return NewClientWithTimeout(url, 200ms)->TV({}).error; },
         ErrorKind::TimedOut},
        {"time-out in the middle of a stream",
         [](TestServer& s) {
             // The token comes at 0 ms, well inside the client's 200 ms, so the time-out has to
             // strike after the answer has begun, unlike in the row above.
             s.on("POST", "/api/chat", s.stream({{0ms, "data: {\"token\":\"t\"}\n"}}, true));
         },
         [](const std::string& url) {
             return NewClientWithTimeout(url, 200ms)->StreamChat({}, "q", "", {}).error;
         },
         ErrorKind::TimedOut},
        {"refused connection", nothing,
         [&](const std::string&) { return NewClient(refusingURL)->Feed({}, "", "", 40).error; },
         ErrorKind::CouldNotConnect},
        {"HTTP 500 on a read", [](TestServer& s) { s.on("GET", "/api/home-feed", s.status(500)); },
         [](const std::string& url) { return NewClient(url)->Feed({}, "", "", 40).error; },
         ErrorKind::HttpStatus, 500},
        {"HTTP 404 on a story without fallback",
         [](TestServer& s) { s.on("GET", "/api/news/3", s.status(404)); },
         [](const std::string& url) { return NewClient(url)->Story({}, 3, {}).error; },
         ErrorKind::HttpStatus, 404},
        {"HTTP 403 on a vote", [](TestServer& s) { s.on("POST", "/api/react", s.status(403)); },
         [](const std::string& url) { return NewClient(url)->Vote({}, 1, "up").error; },
         ErrorKind::HttpStatus, 403},
        {"HTTP 500 on the brief",
         [](TestServer& s) { s.on("POST", "/brief/subscribe", s.status(500)); },
         [](const std::string& url) { return NewClient(url)->Subscribe({}, "a@b.ee").error; },
         ErrorKind::HttpStatus, 500},
        {"HTTP 502 on a chat",
         [](TestServer& s) { s.on("POST", "/api/chat", s.status(502, "gone")); },
         [](const std::string& url) { return NewClient(url)->StreamChat({}, "q", "", {}).error; },
         ErrorKind::HttpStatus, 502},
        {"bad JSON", [](TestServer& s) { s.on("GET", "/api/tv", s.json("{\"now\":")); },
         [](const std::string& url) { return NewClient(url)->TV({}).error; }, ErrorKind::Decode},
        {"wrong JSON type",
         [](TestServer& s) { s.on("GET", "/api/company/X", s.json("{\"price\":1}")); },
         [](const std::string& url) { return NewClient(url)->Quote({}, "X").error; },
         ErrorKind::Decode},
        {"vote answer that is no tally",
         [](TestServer& s) { s.on("POST", "/api/react", s.json("[]")); },
         [](const std::string& url) { return NewClient(url)->Vote({}, 1, "up").error; },
         ErrorKind::Decode},
        {"chat line beyond its limit",
         [](TestServer& s) {
             // The line is 6 + 70000 = 70006 characters and has no line feed, so the client must
             // give up on its length.
             s.on("POST", "/api/chat", s.stream({{0ms, "data: " + std::string(70000, 'x')}}));
         },
         [](const std::string& url) { return NewClient(url)->StreamChat({}, "q", "", {}).error; },
         ErrorKind::Decode},
        {"chat without an answer",
         [](TestServer& s) {
             // The line is valid JSON but holds no token, so this must end as an error and not as
             // an empty answer.
             s.on("POST", "/api/chat", s.stream({{0ms, "data: {}\n"}}));
         },
         [](const std::string& url) { return NewClient(url)->StreamChat({}, "q", "", {}).error; },
         ErrorKind::Decode},
        {"base URL without scheme", nothing,
         [](const std::string& url) {
             return NewClient(url.substr(std::string("http://").size()))->TV({}).error;
         },
         ErrorKind::InvalidInput},
        {"base URL of another scheme", nothing,
         [](const std::string&) { return NewClient("ftp://127.0.0.1")->TV({}).error; },
         ErrorKind::InvalidInput},
        {"blank question", nothing,
         [](const std::string& url) { return NewClient(url)->StreamChat({}, " ", "", {}).error; },
         ErrorKind::InvalidInput},
        {"e-mail address refused by the server",
         [](TestServer& s) {
             // Neither the 303 nor the 200 after it is an error status, so the refusal shows in
             // the redirect target's s=bad and the expected status stays 0.
             s.on("POST", "/brief/subscribe", s.redirect("/brief?s=bad", 303));
             s.on("GET", "/brief", s.status(200));
         },
         [](const std::string& url) { return NewClient(url)->Subscribe({}, "x").error; },
         ErrorKind::InvalidInput},
        {"cancelled before sending", nothing,
         [&](const std::string& url) { return NewClient(url)->TV(stopped.get_token()).error; },
         ErrorKind::Cancelled},
        {"cancelled in the middle of a stream",
         [](TestServer& s) {
             s.on("POST", "/api/chat", s.stream({{0ms, "data: {\"token\":\"t\"}\n"}}, true));
         },
         [](const std::string& url) {
             // The callback stops the very call that is feeding it, so the cancellation needs no
             // second thread or delay. The source is captured by reference and must live until
             // StreamChat returns.
             std::stop_source source;
             return NewClient(url)
                 ->StreamChat(source.get_token(), "q", "",
                              [&](const std::string&) { source.request_stop(); })
                 .error;
         },
         ErrorKind::Cancelled},
        {"redirect to another scheme",
         [](TestServer& s) { s.on("GET", "/api/tv", s.redirect("ftp://127.0.0.1/x")); },
         [](const std::string& url) { return NewClient(url)->TV({}).error; }, ErrorKind::Transfer},
        {"endless redirects", [](TestServer& s) { s.on("GET", "/api/tv", s.redirect("/api/tv")); },
         [](const std::string& url) { return NewClient(url)->TV({}).error; }, ErrorKind::Transfer},
    };
    for (const auto& c : cases) {
        // A fresh server for each case keeps answers apart, since several rows script the same
        // path, such as /api/tv.
        TestServer server;
        c.script(server);
        const Error err = c.call(server.url());
        // Without an error there is no kind to compare, so this ends the whole test. The two
        // checks below only record a failure and let the remaining cases run.
        ASSERT_TRUE(err.has_value()) << c.name;
        EXPECT_EQ(err.kind(), c.kind) << c.name << ": " << err;
        EXPECT_EQ(err.status(), c.status) << c.name << ": " << err;
    }
}

// An Error can be used like an optional string: it compares with nullopt and with plain text, and
// dereferencing gives the text.
TEST(ErrorKinds, AnErrorReadsAsItsText) {
    const Error none;
    const Error timedOut(ErrorKind::TimedOut, "request timed out after 5 ms");
    const Error status = Error::httpStatus(404, "/api/tv 404 Not Found");
    EXPECT_FALSE(none);
    EXPECT_EQ(none, std::nullopt);
    // No error is distinct from an error with an empty text.
    EXPECT_NE(none, "");
    EXPECT_EQ(none.value_or("fine"), "fine");
    EXPECT_EQ(timedOut, "request timed out after 5 ms");
    EXPECT_EQ(*status, "/api/tv 404 Not Found");
    // The number comes from the first argument of httpStatus, separately from the 404 within the
    // text.
    EXPECT_EQ(status.status(), 404);
    EXPECT_EQ(status.kind(), ErrorKind::HttpStatus);
    // The same text of another kind is another error.
    EXPECT_NE(Error(ErrorKind::Decode, "x"), Error(ErrorKind::Transfer, "x"));
    std::ostringstream printed;
    // Printing puts the kind before the text and wraps both in parentheses, while comparing with a
    // string looks at the text alone.
    printed << none << ' ' << timedOut;
    EXPECT_EQ(printed.str(), "(nullopt) (timed out: request timed out after 5 ms)");
}

} // namespace
} // namespace vellmore
