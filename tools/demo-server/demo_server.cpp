#include "demo_server.h"

#include "demo_catalogue.h"
#include "demo_chat.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <utility>

namespace vellmore::demo {
namespace {

using nlohmann::json;

constexpr int kDefaultFeedCount = 40;
constexpr int kMaxFeedCount = 200;
// Once this many sessions are remembered, the next unknown one makes VoteBook forget them all, so
// the map cannot grow without end.
constexpr std::size_t kMaxSessions = 10000;
constexpr std::string_view kSessionCookie = "vellmore_session";
constexpr int kNudgeAfterVotes = 3;
constexpr const char* kJsonType = "application/json";
constexpr const char* kTextType = "text/plain; charset=utf-8";

// Compact JSON on one line. dump() would by default throw on invalid UTF-8; here the bad bytes
// become the replacement character and the reply still goes out.
std::string dumpJson(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void sendJson(httplib::Response& res, const json& value, int status = 200) {
    res.status = status;
    res.set_content(dumpJson(value), kJsonType);
}

void sendJsonError(httplib::Response& res, int status, std::string_view message) {
    sendJson(res, json{{"error", message}}, status);
}

// A whole text as a signed 64-bit integer, or nothing.
std::optional<std::int64_t> parseInt64(std::string_view text, bool* outOfRange = nullptr) {
    std::int64_t value = 0;
    // from_chars takes no leading blanks and no plus sign, and it stops at the first character
    // that does not fit, so the comparison with the end of the text is what refuses "12x".
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Out of range means digits up to the end of the text but too large a value:
    // "99999999999999999999" sets the flag, the same digits followed by an x do not.
    if (outOfRange != nullptr) {
        *outOfRange = ec == std::errc::result_out_of_range && end == text.data() + text.size();
    }
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Without the body the "Body" key stays and holds an empty string, so clients see the same keys in
// a feed as in a single release.
json storyJson(const DemoStory& story, bool withBody) {
    return json{{"id", story.id},
                {"Title", story.title},
                {"Label", story.label},
                {"Summary", story.summary},
                {"Publisher", story.publisher},
                {"when", story.when},
                {"Body", withBody ? story.body : std::string()}};
}

// Goes into the 400 replies, so that a caller who sent an unknown code sees which ones are
// accepted.
json knownCodes(const auto& codes) {
    json list = json::array();
    for (std::string_view code : codes) {
        list.push_back(code);
    }
    return list;
}

// Blanks inside the text are kept: for "  a b " first is 2 and last is 4, so the 3 characters "a
// b" remain. A text of blanks gives an empty string.
std::string trimAscii(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

// Something before and after one "@", a dot in the domain, no blanks.
bool plausibleEmail(std::string_view address) {
    // With exactly one "@" ensured here, the find() below cannot fail, and at + 1 is at most the
    // size, which substr accepts.
    if (address.size() > 254 || std::count(address.begin(), address.end(), '@') != 1) {
        return false;
    }
    const auto at = address.find('@');
    const std::string_view local = address.substr(0, at);
    const std::string_view domain = address.substr(at + 1);
    // The cast makes bytes above 127 compare as large values; where char is signed they would be
    // negative and count as blanks. Control characters do count as blanks.
    const auto hasBlank = [](std::string_view s) {
        return std::any_of(s.begin(), s.end(),
                           [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    };
    const auto dot = domain.find('.');
    return !local.empty() && !hasBlank(address) && dot != std::string_view::npos && dot > 0 &&
           dot + 1 < domain.size();
}

// Walks the name=value pairs of each Cookie header. In "a=1; vellmore_session=abc" the first pair
// has another name and is skipped; the second loses its leading space and gives "abc". If no pair
// fits, handleVote() issues a new id.
std::optional<std::string> sessionFromCookies(const httplib::Request& req) {
    const std::size_t count = req.get_header_value_count("Cookie");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string header = req.get_header_value("Cookie", i);
        std::string_view rest = header;
        while (!rest.empty()) {
            const auto semi = rest.find(';');
            std::string_view pair = rest.substr(0, semi);
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
            while (!pair.empty() && pair.front() == ' ') {
                pair.remove_prefix(1);
            }
            const auto eq = pair.find('=');
            if (eq == std::string_view::npos || pair.substr(0, eq) != kSessionCookie) {
                continue;
            }
            const std::string_view value = pair.substr(eq + 1);
            // Ids from newSessionId() have 32 hex digits and pass. The limits keep arbitrary
            // cookie text from becoming a key of the session map; after a bad value the search
            // goes on.
            const bool wellFormed = !value.empty() && value.size() <= 64 &&
                                    std::all_of(value.begin(), value.end(), [](char c) {
                                        return std::isalnum(static_cast<unsigned char>(c));
                                    });
            if (wellFormed) {
                return std::string(value);
            }
        }
    }
    return std::nullopt;
}

struct Tally {
    std::int64_t up = 0;
    std::int64_t neutral = 0;
    std::int64_t down = 0;

    // Choice numbers follow the order of kChoices in handleVote(): 0 is up, 1 neutral, anything
    // else down. Reordering one means reordering the other.
    std::int64_t& of(int choice) { return choice == 0 ? up : choice == 1 ? neutral : down; }
};

// Vote tallies per release and what each session voted. A session's later vote on the same
// release replaces its earlier one.
class VoteBook {
  public:
    struct Outcome {
        // A copy made under the lock, so the caller can read it while other votes come in.
        Tally tally;
        bool nudge = false;
    };

    // A session that votes up and then down on one release lowers up again and raises down, so the
    // total grows by one, not two. The caller must have checked that id is a known release, since
    // tallyOf() makes an entry for whatever id it gets.
    Outcome vote(const std::string& session, std::int64_t id, int choice) {
        std::lock_guard lock(mutex_);
        // Tested before sessions_[session] inserts the newcomer. A known session does not trigger
        // the clearing, and the release tallies are kept.
        if (sessions_.size() >= kMaxSessions && sessions_.find(session) == sessions_.end()) {
            sessions_.clear();
        }
        Session& voter = sessions_[session];
        Tally& tally = tallyOf(id);
        const auto previous = voter.choices.find(id);
        if (previous != voter.choices.end()) {
            --tally.of(previous->second);
            previous->second = choice;
        } else {
            voter.choices.emplace(id, choice);
        }
        ++tally.of(choice);
        // Changed votes count too, so three votes on one release also reach the nudge, and every
        // later vote of the session reports it again.
        ++voter.votes;
        return {tally, voter.votes >= kNudgeAfterVotes};
    }

    // Two 64-bit random numbers with 16 hex digits each, 32 characters plus the terminating null.
    // The lock is needed because drawing a number changes the generator's state.
    std::string newSessionId() {
        std::lock_guard lock(mutex_);
        char text[33];
        std::snprintf(text, sizeof text, "%016llx%016llx",
                      static_cast<unsigned long long>(random_()),
                      static_cast<unsigned long long>(random_()));
        return text;
    }

  private:
    struct Session {
        int votes = 0;
        std::unordered_map<std::int64_t, int> choices;
    };

    // Releases start with a small, fixed tally of their own so the bars have something to show.
    Tally& tallyOf(std::int64_t id) {
        // The caller must hold mutex_, as vote() does; a std::mutex cannot be locked twice by one
        // thread.
        auto it = tallies_.find(id);
        if (it == tallies_.end()) {
            // The starting counts depend on the id alone, so they are the same in each run: up is
            // 0 to 36, neutral 0 to 18, down 0 to 22. Id 0 hashes to 0 and starts with three
            // zeros. Unsigned arithmetic lets the multiplication wrap in a defined way.
            auto h = static_cast<std::uint64_t>(id) * 0x9e3779b97f4a7c15ULL;
            h ^= h >> 29;
            it = tallies_
                     .emplace(id, Tally{static_cast<std::int64_t>(h % 37),
                                        static_cast<std::int64_t>((h >> 8) % 19),
                                        static_cast<std::int64_t>((h >> 16) % 23)})
                     .first;
        }
        return it->second;
    }

    std::mutex mutex_;
    std::unordered_map<std::int64_t, Tally> tallies_;
    std::unordered_map<std::string, Session> sessions_;
    std::mt19937_64 random_{std::random_device{}()};
};

// The hour, 0 to 23, in the time zone of the process. localtime_r fills the caller's own buffer,
// whereas localtime shares one between threads, and workers may call this at the same time.
int localHour(std::chrono::system_clock::time_point time) {
    const std::time_t now = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour;
}

const char* reasonOf(int status) {
    switch (status) {
    case 400:
        return "bad request";
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 413:
        return "request too large";
    case 414:
        return "request line too long";
    default:
        // So 503 reads "server error" and 409 "request failed".
        return status >= 500 ? "server error" : "request failed";
    }
}

// The state comes from the query string but merely selects one of three fixed messages; it is not
// written into the page, so there is nothing to escape.
std::string briefPage(std::string_view state) {
    std::string message;
    if (state == "ok") {
        message = "Thanks. Check your email to confirm the 8:00 brief.";
    } else if (state == "bad") {
        message = "That address does not look valid. Please check it and try again.";
    } else {
        message = "Subscribe from the Settings tab of Vellmore to get the daily 8:00 brief.";
    }
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<title>Vellmore daily brief</title></head>\n<body><h1>Vellmore daily brief</h1>\n<p>" +
           message + "</p></body></html>\n";
}

} // namespace

struct DemoServer::Impl {
    explicit Impl(DemoOptions opts) : options(std::move(opts)) {
        // Calling an empty std::function throws, so with this default the handlers can call
        // options.clock without a check.
        if (!options.clock) {
            options.clock = [] { return std::chrono::system_clock::now(); };
        }
        // Minute 0 will do, as just the quote's spelling of the symbol is wanted. It is the key
        // refuseQuote() looks up, so the letter case given here does not matter. A symbol listed
        // twice makes one entry.
        for (const std::string& symbol : options.haltedSymbols) {
            if (const auto quote = quoteAt(symbol, 0)) {
                halted.emplace(quote->symbol, false);
            }
        }
        installRoutes();
    }

    DemoOptions options;
    httplib::Server server;
    std::thread listener;
    // Set when the listener thread finishes, so that start() does not wait forever for a server
    // that failed to come up.
    std::atomic<bool> listenerDone{false};
    int port = 0;
    // Stays true after stop(). A failed bind leaves it false, so start() can be tried again with
    // another port.
    bool started = false;

    // Raised by stop(); wakes chat streams that wait between tokens.
    std::mutex stopMutex;
    std::condition_variable stopWake;
    bool stopping = false;

    VoteBook votes;
    std::mutex logMutex;

    // The halted symbols as their quotes write them, each with whether it was quoted yet.
    std::mutex haltMutex;
    std::unordered_map<std::string, bool> halted;

    // Whether a request for the quote of `symbol` (as its quote writes it) is refused now; the
    // first request for a halted symbol is not.
    bool refuseQuote(const std::string& symbol) {
        std::lock_guard lock(haltMutex);
        const auto it = halted.find(symbol);
        if (it == halted.end()) {
            return false;
        }
        // Marks the symbol as quoted and returns the old mark in one step under the lock: false
        // for the first request, true from the second on. Of two simultaneous first requests, one
        // gets the quote.
        return std::exchange(it->second, true);
    }

    // Waits up to `delay`; false if the server is stopping.
    bool pause(std::chrono::milliseconds delay) {
        std::unique_lock lock(stopMutex);
        // wait_for returns the value of the flag when the wait ends, so a stop gives false at
        // once, even if it was raised before the wait began.
        return !stopWake.wait_for(lock, delay, [this] { return stopping; });
    }

    bool isStopping() {
        std::lock_guard lock(stopMutex);
        return stopping;
    }

    void installRoutes() {
        // Only SO_REUSEADDR: the library's default adds SO_REUSEPORT, which would let a second
        // server start on a port that is already being served.
        server.set_socket_options([](socket_t sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // An idle keep-alive connection holds a worker, so it is given up after one second.
        server.set_keep_alive_timeout(1);
        // Far above the longest question, 2000 bytes. The library refuses larger bodies with 413,
        // which the error handler below words as JSON.
        server.set_payload_max_length(64 * 1024);

        server.Get("/api/home-feed", [](const httplib::Request& req, httplib::Response& res) {
            handleFeed(req, res);
        });
        // The star lets an empty id reach handleNews(), which answers 400; the plus in the company
        // pattern leaves an empty symbol without a route, which gives 404.
        server.Get(R"(/api/news/([^/]*))", [](const httplib::Request& req, httplib::Response& res) {
            handleNews(req, res);
        });
        server.Get("/api/tv", [this](const httplib::Request&, httplib::Response& res) {
            const TvSlot slot = tvSchedule(localHour(options.clock()));
            sendJson(res, json{{"now", slot.now}, {"next", slot.next}});
        });
        server.Get(R"(/api/company/([^/]+))",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       handleCompany(req, res);
                   });
        server.Post("/api/react", [this](const httplib::Request& req, httplib::Response& res) {
            handleVote(req, res);
        });
        server.Post("/brief/subscribe", [](const httplib::Request& req, httplib::Response& res) {
            const bool ok = plausibleEmail(trimAscii(req.get_param_value("email")));
            // With 303 the browser follows up with a GET of /brief, so reloading the page does not
            // post the form again.
            res.set_redirect(ok ? "/brief?s=ok" : "/brief?s=bad", 303);
        });
        server.Get("/brief", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(briefPage(req.get_param_value("s")), "text/html; charset=utf-8");
        });
        server.Post("/api/chat", [this](const httplib::Request& req, httplib::Response& res) {
            handleChat(req, res);
        });

        server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            // The library also calls this for error statuses set by the handlers, whose own bodies
            // must be kept. A path without a route has none and gets {"error":"not found"}.
            if (res.body.empty()) {
                res.set_content(dumpJson(json{{"error", reasonOf(res.status)}}), kJsonType);
            }
        });
        server.set_exception_handler(
            [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
                sendJsonError(res, 500, "server error");
            });
        server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            if (!options.logRequests) {
                return;
            }
            // Workers log at the same time. The flush makes each line appear at once when the
            // output goes to a pipe.
            std::lock_guard lock(logMutex);
            std::printf("%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
            std::fflush(stdout);
        });
    }

    static void handleFeed(const httplib::Request& req, httplib::Response& res) {
        const std::string market = req.get_param_value("market");
        const std::string lang = req.get_param_value("lang");
        // An absent parameter reads as an empty string, so a missing and an empty market both mean
        // "global"; the language below works the same way.
        const auto m = marketIndex(market.empty() ? "global" : market);
        if (!m) {
            sendJson(res, json{{"error", "unknown market"}, {"markets", knownCodes(kMarkets)}},
                     400);
            return;
        }
        const auto l = languageIndex(lang.empty() ? "en" : lang);
        if (!l) {
            sendJson(res,
                     json{{"error", "unknown language"}, {"languages", knownCodes(kLanguages)}},
                     400);
            return;
        }
        // An n that is missing, not a number, too large for 64 bits or not positive gives 40, and
        // one above 200 gives 200: "abc" and "-5" give 40, "500" gives 200.
        std::int64_t count = parseInt64(req.get_param_value("n")).value_or(kDefaultFeedCount);
        if (count <= 0) {
            count = kDefaultFeedCount;
        }
        count = std::min<std::int64_t>(count, kMaxFeedCount);

        const auto& stories = feedStories(*m, *l);
        json items = json::array();
        for (std::size_t i = 0; i < stories.size() && static_cast<std::int64_t>(i) < count; ++i) {
            items.push_back(storyJson(stories[i], stories[i].bodyInFeed));
        }
        sendJson(res, json{{"items", std::move(items)}});
    }

    static void handleNews(const httplib::Request& req, httplib::Response& res) {
        bool outOfRange = false;
        const auto id = parseInt64(req.matches[1].str(), &outOfRange);
        // A number too large for 64 bits is still a number, just one that no release has, so it
        // falls through to 404; "abc" or an empty id gets 400.
        if (!id && !outOfRange) {
            sendJsonError(res, 400, "release id must be a number");
            return;
        }
        const DemoStory* story = id ? findStory(*id) : nullptr;
        if (story == nullptr) {
            sendJsonError(res, 404, "no such release");
            return;
        }
        sendJson(res, storyJson(*story, true));
    }

    void handleCompany(const httplib::Request& req, httplib::Response& res) {
        // The quote is looked up first because the halted symbols are keyed by its spelling. An
        // unknown symbol thus ends in 404 before the halt check.
        const auto quote = quoteAt(req.matches[1].str(), minuteOf(options.clock()));
        if (!quote) {
            sendJsonError(res, 404, "unknown symbol");
            return;
        }
        if (refuseQuote(quote->symbol)) {
            sendJsonError(res, 503, "trading halted");
            return;
        }
        sendJson(res, json{{"symbol", quote->symbol},
                           {"name", quote->name},
                           {"price", quote->price},
                           {"currency", quote->currency},
                           {"change", quote->change},
                           {"change_pct", quote->changePct},
                           {"pe", quote->pe},
                           {"market_cap", quote->marketCap},
                           {"revenue", quote->revenue}});
    }

    void handleVote(const httplib::Request& req, httplib::Response& res) {
        const auto id = parseInt64(req.get_param_value("id"));
        if (!id) {
            sendJsonError(res, 400, "id must be a release number");
            return;
        }
        static constexpr std::array<std::string_view, 3> kChoices = {"up", "neutral", "down"};
        const std::string vote = req.get_param_value("vote");
        const auto choice = std::find(kChoices.begin(), kChoices.end(), vote);
        if (choice == kChoices.end()) {
            sendJsonError(res, 400, "vote must be up, neutral or down");
            return;
        }
        // Checked before a session is made, so a refused request sets no cookie and leaves no
        // tally entry for an unknown id.
        if (findStory(*id) == nullptr) {
            sendJsonError(res, 404, "no such release");
            return;
        }
        std::string session;
        if (auto known = sessionFromCookies(req)) {
            session = std::move(*known);
        } else {
            // The client must send this id back; otherwise each of its votes counts as that of a
            // new session.
            session = votes.newSessionId();
            res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + session +
                                             "; Path=/; HttpOnly; SameSite=Lax");
        }
        const auto outcome = votes.vote(session, *id, static_cast<int>(choice - kChoices.begin()));
        sendJson(res, json{{"up", outcome.tally.up},
                           {"neutral", outcome.tally.neutral},
                           {"down", outcome.tally.down},
                           {"nudge", outcome.nudge}});
    }

    void handleChat(const httplib::Request& req, httplib::Response& res) {
        // Errors of this endpoint are plain text lines, unlike the JSON of sendJsonError().
        const auto fail = [&res](std::string_view message) {
            res.status = 400;
            res.set_content(std::string(message) + "\n", kTextType);
        };
        const std::string lang = req.get_param_value("lang");
        if (!lang.empty() && !languageIndex(lang)) {
            fail("unknown language");
            return;
        }
        // The last argument turns exceptions off, so malformed text gives a discarded value, which
        // is tested next.
        const json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) {
            fail("body must be a JSON object with a question in \"q\"");
            return;
        }
        const auto q = body.find("q");
        if (q == body.end() || !q->is_string()) {
            fail("missing question \"q\"");
            return;
        }
        // get_ref throws if the value is not a string, so the type test above must stay first. The
        // length limit applies to the trimmed text.
        const std::string question = trimQuestion(q->get_ref<const std::string&>());
        if (question.empty()) {
            fail("ask something");
            return;
        }
        if (question.size() > kMaxQuestionBytes) {
            fail("question too long");
            return;
        }

        // What a stream keeps between calls of the content provider: the index of the token to
        // send next and the wait before each token but the first.
        struct Stream {
            ChatAnswer answer;
            std::size_t next = 0;
            std::chrono::milliseconds gap{0};
        };
        // The provider runs after handleChat() has returned, so its state cannot be a local
        // variable; the pointer captured by the lambda keeps it alive.
        auto stream = std::make_shared<Stream>();
        stream->answer = answerQuestion(question, lang.empty() ? "en" : lang);
        // Signed, so that 0 tokens give -1 below and not a huge number; max() then keeps the
        // divisor at 1 or more. Waits fall between tokens: 2000 ms and 5 tokens make 4 gaps of 500
        // ms.
        const auto tokenCount = static_cast<long>(stream->answer.tokens.size());
        stream->gap = options.chatDuration / std::max(1L, tokenCount - 1);

        res.set_header("Cache-Control", "no-cache");
        // The library calls the provider again and again until it reports done() or returns false.
        // Each call sends one token; when they run out, a last call sends the citations and the
        // [DONE] line.
        res.set_chunked_content_provider(
            "text/event-stream", [this, stream](std::size_t, httplib::DataSink& sink) {
                const auto send = [&sink](const json& event) {
                    // JSON escapes line breaks inside strings, so an event stays on one data line
                    // and the blank line ends it.
                    const std::string line = "data: " + dumpJson(event) + "\n\n";
                    return sink.write(line.data(), line.size());
                };
                auto& tokens = stream->answer.tokens;
                if (stream->next < tokens.size()) {
                    // The first token goes out without a wait, so just the flag is read; the later
                    // ones wait out the gap first.
                    if (stream->next > 0 ? !pause(stream->gap) : isStopping()) {
                        return false; // the server is stopping: drop the connection
                    }
                    return send(json{{"token", tokens[stream->next++]}});
                }
                json citations = json::array();
                for (const ChatCitation& c : stream->answer.citations) {
                    citations.push_back(json{{"n", c.n}, {"label", c.label}, {"title", c.title}});
                }
                static constexpr std::string_view kDone = "data: [DONE]\n\n";
                if (!send(json{{"citations", std::move(citations)}}) ||
                    !sink.write(kDone.data(), kDone.size())) {
                    return false;
                }
                // Ends the chunked body; without it the library would call the provider again and
                // the citations would be repeated.
                sink.done();
                return true;
            });
    }
};

DemoServer::DemoServer(DemoOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

DemoServer::~DemoServer() {
    // Must happen before impl_ is destroyed: the listener thread uses it, and destroying a
    // std::thread that is still joinable ends the program.
    stop();
}

bool DemoServer::start(int port, std::string* error) {
    const auto failWith = [error](std::string message) {
        if (error != nullptr) {
            *error = std::move(message);
        }
        return false;
    };
    if (impl_->started) {
        return failWith("the server was started before");
    }
    if (port < 0 || port > 65535) {
        return failWith("port must be between 0 and 65535");
    }
    const int threads = std::max(1, impl_->options.workerThreads);
    // The library calls this factory when it begins to listen and owns the pool it returns. The
    // count is at least 1, as a pool without workers would serve nothing.
    impl_->server.new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<std::size_t>(threads));
    };

    // Cleared so that an older error is not reported as the cause. If it is still 0 after a failed
    // bind, the general message is used.
    errno = 0;
    int bound = -1;
    if (port == 0) {
        bound = impl_->server.bind_to_any_port("127.0.0.1");
    } else if (impl_->server.bind_to_port("127.0.0.1", port)) {
        bound = port;
    }
    if (bound <= 0) {
        const int cause = errno;
        return failWith(cause == 0 ? std::string("the port cannot be bound")
                                   : std::string(std::strerror(cause)));
    }
    impl_->port = bound;
    impl_->started = true;
    // listen_after_bind() blocks until the server stops, hence the thread. The plain pointer stays
    // valid because stop() joins the thread before the Impl is destroyed.
    impl_->listener = std::thread([impl = impl_.get()] {
        impl->server.listen_after_bind();
        impl->listenerDone = true;
    });
    // A stop() that comes before the server reports running would be lost.
    while (!impl_->server.is_running() && !impl_->listenerDone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int DemoServer::port() const {
    return impl_->port;
}

void DemoServer::stop() {
    {
        // Set under the mutex, so that a stream cannot test the flag, miss the wake-up and then
        // wait out its whole gap.
        std::lock_guard lock(impl_->stopMutex);
        impl_->stopping = true;
    }
    impl_->stopWake.notify_all();
    // Not joinable before a successful start or after an earlier stop(), so there is nothing to
    // end then.
    if (impl_->listener.joinable()) {
        impl_->server.stop();
        impl_->listener.join();
    }
}

} // namespace vellmore::demo
