// The demo server run in-process on an ephemeral loopback port, checked over HTTP.
#include "demo_catalogue.h"
#include "demo_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using std::chrono::steady_clock;
using vellmore::demo::DemoOptions;
using vellmore::demo::DemoServer;

class DemoServerTest : public ::testing::Test {
  protected:
    void SetUp() override { startServer({}); }

    void startServer(DemoOptions options) {
        server_ = std::make_unique<DemoServer>(options);
        std::string error;
        ASSERT_TRUE(server_->start(0, &error)) << error;
        ASSERT_GT(server_->port(), 0);
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
        client_->set_read_timeout(10, 0);
    }

    json getJson(const std::string& path) {
        const auto res = client_->Get(path);
        EXPECT_TRUE(res) << path;
        if (!res) {
            return {};
        }
        EXPECT_EQ(res->status, 200) << path << ": " << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << path;
        return json::parse(res->body);
    }

    std::unique_ptr<DemoServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

void expectStoryShape(const json& item, const std::string& where) {
    ASSERT_TRUE(item.is_object()) << where;
    ASSERT_TRUE(item.contains("id") && item["id"].is_number_integer()) << where;
    for (const char* key : {"Title", "Label", "Summary", "Publisher", "when"}) {
        ASSERT_TRUE(item.contains(key) && item[key].is_string()) << where << " " << key;
        EXPECT_FALSE(item[key].get<std::string>().empty()) << where << " " << key;
    }
    ASSERT_TRUE(item.contains("Body") && item["Body"].is_string()) << where;
}

TEST_F(DemoServerTest, FeedCoversEveryMarketAndLanguageWithDistinctReleases) {
    std::set<std::int64_t> allIds;
    std::size_t releases = 0;
    for (std::string_view market : vellmore::demo::kMarkets) {
        std::set<std::string> labelsPerLanguage;
        std::set<std::string> firstTitles;
        for (std::string_view lang : vellmore::demo::kLanguages) {
            const std::string where = std::string(market) + "/" + std::string(lang);
            const json feed = getJson("/api/home-feed?lang=" + std::string(lang) +
                                      "&market=" + std::string(market) + "&n=40");
            ASSERT_TRUE(feed["items"].is_array()) << where;
            ASSERT_EQ(feed["items"].size(), 40u) << where;
            std::string labels;
            for (const json& item : feed["items"]) {
                expectStoryShape(item, where);
                allIds.insert(item["id"].get<std::int64_t>());
                labels += item["Label"].get<std::string>() + "|";
                ++releases;
            }
            labelsPerLanguage.insert(labels);
            firstTitles.insert(feed["items"][0]["Title"].get<std::string>());
        }
        // Switching the language changes what the reader sees.
        EXPECT_EQ(labelsPerLanguage.size(), vellmore::demo::kLanguages.size()) << market;
        EXPECT_EQ(firstTitles.size(), vellmore::demo::kLanguages.size()) << market;
    }
    EXPECT_EQ(allIds.size(), releases) << "release ids repeat across feeds";
}

TEST_F(DemoServerTest, FeedDefaultsAndCount) {
    const auto idsOf = [this](const std::string& path) {
        std::vector<std::int64_t> ids;
        const json feed = getJson(path);
        for (const json& item : feed["items"]) {
            ids.push_back(item["id"].get<std::int64_t>());
        }
        return ids;
    };
    const auto globalEnglish = idsOf("/api/home-feed?lang=en&market=global&n=40");
    ASSERT_EQ(globalEnglish.size(), 40u);

    struct Case {
        std::string query;
        std::size_t count;
    };
    const std::vector<Case> cases = {
        {"", 40},
        {"?n=7", 7},
        {"?n=0", 40},
        {"?n=-5", 40},
        {"?n=many", 40},
        {"?n=1", 1},
        {"?n=100000", static_cast<std::size_t>(vellmore::demo::kStoriesPerFeed)},
        {"?market=&lang=&n=40", 40},
    };
    for (const Case& c : cases) {
        const auto ids = idsOf("/api/home-feed" + c.query);
        ASSERT_EQ(ids.size(), c.count) << c.query;
        // Without market and language the feed is the global English one, in the same order.
        const std::size_t common = std::min(ids.size(), globalEnglish.size());
        EXPECT_TRUE(
            std::equal(ids.begin(), ids.begin() + static_cast<long>(common), globalEnglish.begin()))
            << c.query;
    }
    EXPECT_NE(idsOf("/api/home-feed?market=ee"), globalEnglish);
}

TEST_F(DemoServerTest, NewsGivesTheFullStoryOfAFeedRelease) {
    const json feed = getJson("/api/home-feed?lang=fi&market=lt&n=40");
    int checked = 0;
    for (const json& item : feed["items"]) {
        const json story = getJson("/api/news/" + std::to_string(item["id"].get<std::int64_t>()));
        expectStoryShape(story, "news");
        EXPECT_EQ(story["id"], item["id"]);
        EXPECT_EQ(story["Title"], item["Title"]);
        const std::string body = story["Body"].get<std::string>();
        std::size_t paragraphs = 1;
        for (auto pos = body.find("\n\n"); pos != std::string::npos;
             pos = body.find("\n\n", pos + 2)) {
            ++paragraphs;
        }
        EXPECT_GE(paragraphs, 3u) << body;
        // A body the feed already carries is the same full text.
        if (!item["Body"].get<std::string>().empty()) {
            EXPECT_EQ(item["Body"], story["Body"]);
        }
        if (++checked == 6) {
            break;
        }
    }
    EXPECT_EQ(checked, 6);
}

TEST_F(DemoServerTest, TvAndCompanyReads) {
    const json tv = getJson("/api/tv");
    ASSERT_TRUE(tv["now"].is_string() && tv["next"].is_string());
    EXPECT_FALSE(tv["now"].get<std::string>().empty());
    EXPECT_NE(tv["now"], tv["next"]);

    for (const std::string symbol : {"NOKIA.HE", "nokia.he", "ERIC-B.ST", "LHV1T.TL", "IGN1L.VL"}) {
        const json quote = getJson("/api/company/" + symbol);
        for (const char* key : {"symbol", "name", "price", "currency", "change", "change_pct", "pe",
                                "market_cap", "revenue"}) {
            ASSERT_TRUE(quote.contains(key) && quote[key].is_string()) << symbol << " " << key;
            EXPECT_FALSE(quote[key].get<std::string>().empty()) << symbol << " " << key;
        }
        EXPECT_EQ(quote["symbol"].get<std::string>().size(), symbol.size());
    }
    EXPECT_EQ(getJson("/api/company/nokia.he")["symbol"], "NOKIA.HE");
    EXPECT_EQ(getJson("/api/company/NOKIA.HE")["name"], "Nokia Oyj");
}

// A halted symbol is quoted once, then refused, in whatever case it is asked for; other symbols
// and servers without the option go on as ever.
TEST_F(DemoServerTest, AHaltedSymbolIsQuotedOnceThenRefused) {
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(getJson("/api/company/TEL1L.VL")["symbol"], "TEL1L.VL");
    }
    DemoOptions options;
    options.haltedSymbols = {"tel1l.vl", "NOPE.XX"};
    startServer(options);
    EXPECT_EQ(getJson("/api/company/Tel1l.vl")["symbol"], "TEL1L.VL");
    for (const std::string symbol : {"TEL1L.VL", "tel1l.vl"}) {
        const auto res = client_->Get("/api/company/" + symbol);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 503);
        EXPECT_EQ(json::parse(res->body), json({{"error", "trading halted"}}));
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(getJson("/api/company/NOKIA.HE")["symbol"], "NOKIA.HE");
    }
    const auto unknown = client_->Get("/api/company/NOPE.XX");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

// A decimal text ("+0.041", "71.86", "-1.20") as a count of its last digit, and that digit's
// place.
struct Steps {
    std::int64_t value = 0;
    int decimals = 0;
};

std::optional<Steps> parseSteps(std::string text) {
    Steps out;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.erase(0, 1);
    }
    const auto point = text.find('.');
    if (text.empty() || point == 0 || point == std::string::npos || point + 1 == text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == point) {
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return std::nullopt;
        }
        out.value = out.value * 10 + (text[i] - '0');
    }
    out.decimals = static_cast<int>(text.size() - point - 1);
    if (negative) {
        out.value = -out.value;
    }
    return out;
}

class DemoQuoteClockTest : public DemoServerTest {
  protected:
    // 2026-12-15 09:00:00 UTC.
    static constexpr std::int64_t kStart = 1797325200;

    void SetUp() override {
        DemoOptions options;
        options.clock = [this] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(now_.load()));
        };
        startServer(options);
    }

    json quoteAt(const std::string& symbol, std::int64_t seconds) {
        now_ = seconds;
        return getJson("/api/company/" + symbol);
    }

    std::atomic<std::int64_t> now_{kStart};
};

TEST_F(DemoQuoteClockTest, QuotesMoveALittleFromMinuteToMinuteAndKeepTheirNumbersConsistent) {
    for (const std::string& symbol : vellmore::demo::quoteSymbols()) {
        const json first = quoteAt(symbol, kStart + 5);
        // Within one minute the quote does not change; on the next run it is the same again.
        EXPECT_EQ(quoteAt(symbol, kStart + 59), first) << symbol;
        EXPECT_EQ(quoteAt(symbol, kStart), first) << symbol;

        const auto firstPrice = parseSteps(first["price"].get<std::string>());
        ASSERT_TRUE(firstPrice) << first;
        std::optional<std::int64_t> previousClose;
        std::set<std::int64_t> prices;
        std::int64_t lastPrice = firstPrice->value;
        for (int minute = 0; minute < 60; ++minute) {
            const json quote = quoteAt(symbol, kStart + minute * 60 + 30);
            const std::string where =
                symbol + " minute " + std::to_string(minute) + ": " + quote.dump();
            ASSERT_EQ(quote.size(), 9u) << where;
            for (const char* key : {"symbol", "name", "currency", "pe", "market_cap", "revenue"}) {
                EXPECT_EQ(quote[key], first[key]) << where << " " << key;
            }
            const auto price = parseSteps(quote["price"].get<std::string>());
            const std::string changeText = quote["change"].get<std::string>();
            const auto change = parseSteps(changeText);
            const std::string pctText = quote["change_pct"].get<std::string>();
            ASSERT_TRUE(price && change && pctText.ends_with("%")) << where;
            const auto pct = parseSteps(pctText.substr(0, pctText.size() - 1));
            ASSERT_TRUE(pct) << where;
            EXPECT_EQ(price->decimals, firstPrice->decimals) << where;
            EXPECT_EQ(change->decimals, firstPrice->decimals) << where;
            EXPECT_EQ(pct->decimals, 2) << where;
            EXPECT_GT(price->value, 0) << where;

            // A sign on every change but none; the same sign on both.
            EXPECT_EQ(changeText[0] == '+', change->value > 0) << where;
            EXPECT_EQ(changeText[0] == '-', change->value < 0) << where;
            EXPECT_EQ(pctText[0] == '+', pct->value > 0) << where;
            EXPECT_EQ(pctText[0] == '-', pct->value < 0) << where;

            // Price less change is the same previous close all along, and the percentage is the
            // change against it, rounded to hundredths.
            const std::int64_t close = price->value - change->value;
            if (!previousClose) {
                previousClose = close;
            }
            EXPECT_EQ(close, *previousClose) << where;
            const double exact =
                100.0 * static_cast<double>(change->value) / static_cast<double>(close);
            EXPECT_NEAR(static_cast<double>(pct->value) / 100, exact, 0.005 + 1e-9) << where;

            // Small steps from minute to minute, and never far from where the hour began.
            const double step = std::abs(static_cast<double>(price->value - lastPrice)) /
                                static_cast<double>(lastPrice);
            EXPECT_LT(step, 0.005) << where;
            const double away = std::abs(static_cast<double>(price->value - firstPrice->value)) /
                                static_cast<double>(firstPrice->value);
            EXPECT_LT(away, 0.05) << where;
            lastPrice = price->value;
            prices.insert(price->value);
        }
        EXPECT_GE(prices.size(), 3u) << symbol << " hardly moves in an hour";
    }
}

TEST_F(DemoQuoteClockTest, LiveTvFollowsTheClock) {
    now_ = kStart;
    const json first = getJson("/api/tv");
    now_ = kStart + 3600;
    const json hourLater = getJson("/api/tv");
    EXPECT_EQ(hourLater["now"], first["next"]);
    EXPECT_NE(hourLater["now"], first["now"]);
}

TEST_F(DemoServerTest, NordicAndBalticFeedsNameQuotedCompanies) {
    // The names the quotes give, by symbol.
    std::map<std::string, std::string> names;
    for (const std::string& symbol : vellmore::demo::quoteSymbols()) {
        names[symbol] = getJson("/api/company/" + symbol)["name"].get<std::string>();
    }
    const std::map<std::string, std::vector<std::string>> suffixes = {
        {"global", {"."}}, {"nordics", {".HE", ".ST", ".OL", ".CO"}},
        {"ee", {".TL"}},   {"lv", {".RG"}},
        {"lt", {".VL"}},   {"uk", {}},
        {"fr", {}},        {"us", {}},
    };
    for (const auto& [market, ownSuffixes] : suffixes) {
        for (std::string_view lang : vellmore::demo::kLanguages) {
            const std::string where = market + "/" + std::string(lang);
            const json feed =
                getJson("/api/home-feed?market=" + market + "&lang=" + std::string(lang) + "&n=40");
            std::set<std::string> named;
            std::size_t stories = 0;
            for (const json& item : feed["items"]) {
                bool mentions = false;
                for (const auto& [symbol, name] : names) {
                    const std::string text = item["Title"].get<std::string>() + "\n" +
                                             item["Summary"].get<std::string>();
                    if (text.find(name) == std::string::npos) {
                        continue;
                    }
                    mentions = true;
                    named.insert(symbol);
                    const bool own = std::any_of(
                        ownSuffixes.begin(), ownSuffixes.end(), [&](const std::string& suffix) {
                            return symbol.find(suffix) != std::string::npos;
                        });
                    EXPECT_TRUE(own) << where << ": " << item["Title"] << " names " << symbol;
                    // The full text names the company too.
                    const json story =
                        getJson("/api/news/" + std::to_string(item["id"].get<std::int64_t>()));
                    EXPECT_NE(story["Body"].get<std::string>().find(name), std::string::npos)
                        << where << ": " << story["Body"];
                }
                stories += mentions ? 1 : 0;
            }
            if (ownSuffixes.empty()) {
                EXPECT_EQ(stories, 0u) << where;
                continue;
            }
            // Some of the releases, not most of them.
            EXPECT_GE(stories, 5u) << where;
            EXPECT_LE(stories, 20u) << where;
            if (market == "nordics" || market == "global") {
                EXPECT_GE(named.size(), 3u) << where;
            }
        }
    }
}

TEST_F(DemoServerTest, BadRequestsGetAClearClientError) {
    const std::string knownId =
        std::to_string(getJson("/api/home-feed")["items"][0]["id"].get<std::int64_t>());
    struct Case {
        std::string method;
        std::string path;
        std::string body;
        std::string contentType;
        int status;
    };
    const std::string form = "application/x-www-form-urlencoded";
    const std::string jsonType = "application/json";
    const std::vector<Case> cases = {
        {"GET", "/api/home-feed?market=xx", "", "", 400},
        {"GET", "/api/home-feed?market=Global", "", "", 400},
        {"GET", "/api/home-feed?lang=no", "", "", 400},
        {"GET", "/api/news/abc", "", "", 400},
        {"GET", "/api/news/12x", "", "", 400},
        {"GET", "/api/news/1", "", "", 404},
        {"GET", "/api/news/99999999999999999999", "", "", 404},
        {"GET", "/api/company/NOPE.XX", "", "", 404},
        {"GET", "/api/nothing", "", "", 404},
        {"GET", "/api/react", "", "", 404},
        {"POST", "/api/tv", "", "", 404},
        {"POST", "/api/react", "vote=up", form, 400},
        {"POST", "/api/react", "id=abc&vote=up", form, 400},
        {"POST", "/api/react", "id=" + knownId + "&vote=sideways", form, 400},
        {"POST", "/api/react", "id=" + knownId, form, 400},
        {"POST", "/api/react", "id=1&vote=up", form, 404},
        {"POST", "/api/chat?lang=en", "{\"q\":", jsonType, 400},
        {"POST", "/api/chat?lang=en", "[\"q\"]", jsonType, 400},
        {"POST", "/api/chat?lang=en", "{}", jsonType, 400},
        {"POST", "/api/chat?lang=en", "{\"q\":42}", jsonType, 400},
        {"POST", "/api/chat?lang=en", "{\"q\":\"  \\n \"}", jsonType, 400},
        {"POST", "/api/chat?lang=xx", "{\"q\":\"Nokia?\"}", jsonType, 400},
        {"POST", "/api/chat?lang=en", "{\"q\":\"" + std::string(3000, 'a') + "\"}", jsonType, 400},
    };
    for (const Case& c : cases) {
        const auto res =
            c.method == "GET" ? client_->Get(c.path) : client_->Post(c.path, c.body, c.contentType);
        ASSERT_TRUE(res) << c.method << " " << c.path;
        EXPECT_EQ(res->status, c.status) << c.method << " " << c.path << " " << c.body;
        EXPECT_FALSE(res->body.empty()) << c.method << " " << c.path;
    }
    // The server still answers after all of that.
    EXPECT_EQ(getJson("/api/tv").size(), 2u);
}

struct VoteReply {
    int status = 0;
    json tally;
    std::string setCookie;
};

TEST_F(DemoServerTest, VotesAreTalliedPerReleaseAndNudgeAfterThreeVotesOfOneSession) {
    const json items = getJson("/api/home-feed?market=ee&lang=et")["items"];
    const std::string first = std::to_string(items[0]["id"].get<std::int64_t>());
    const std::string second = std::to_string(items[1]["id"].get<std::int64_t>());

    const auto vote = [this](const std::string& cookie, const std::string& id,
                             const std::string& choice) {
        httplib::Headers headers;
        if (!cookie.empty()) {
            headers.emplace("Cookie", cookie);
        }
        const auto res = client_->Post("/api/react", headers, "id=" + id + "&vote=" + choice,
                                       "application/x-www-form-urlencoded");
        VoteReply reply;
        if (res) {
            reply.status = res->status;
            reply.tally = json::parse(res->body, nullptr, false);
            reply.setCookie = res->get_header_value("Set-Cookie");
        }
        return reply;
    };
    const auto cookieOf = [](const std::string& setCookie) {
        return setCookie.substr(0, setCookie.find(';'));
    };

    const VoteReply a1 = vote("", first, "up");
    ASSERT_EQ(a1.status, 200);
    EXPECT_NE(a1.setCookie.find("HttpOnly"), std::string::npos) << a1.setCookie;
    EXPECT_NE(a1.setCookie.find("Path=/"), std::string::npos) << a1.setCookie;
    EXPECT_EQ(a1.tally["nudge"], false);
    const std::string sessionA = cookieOf(a1.setCookie);
    ASSERT_FALSE(sessionA.empty());

    const VoteReply b1 = vote("", first, "up");
    const std::string sessionB = cookieOf(b1.setCookie);
    ASSERT_FALSE(sessionB.empty());
    EXPECT_NE(sessionA, sessionB);
    EXPECT_EQ(b1.tally["up"], a1.tally["up"].get<int>() + 1);
    EXPECT_EQ(b1.tally["neutral"], a1.tally["neutral"]);
    EXPECT_EQ(b1.tally["down"], a1.tally["down"]);

    // A session changing its mind moves its vote instead of adding one.
    const VoteReply a2 = vote(sessionA, first, "down");
    EXPECT_TRUE(a2.setCookie.empty()) << "a known session gets no new cookie";
    EXPECT_EQ(a2.tally["up"], b1.tally["up"].get<int>() - 1);
    EXPECT_EQ(a2.tally["down"], b1.tally["down"].get<int>() + 1);
    EXPECT_EQ(a2.tally["nudge"], false);

    const VoteReply a3 = vote(sessionA, second, "neutral");
    EXPECT_EQ(a3.tally["nudge"], true);
    EXPECT_EQ(vote(sessionA, second, "up").tally["nudge"], true);

    const VoteReply b2 = vote(sessionB, second, "neutral");
    EXPECT_EQ(b2.tally["nudge"], false);

    // Tallies of one release do not leak into another.
    const VoteReply b3 = vote(sessionB, first, "up");
    EXPECT_EQ(b3.tally["up"], a2.tally["up"]) << "B repeated its own vote: no change";
    EXPECT_EQ(b3.tally["nudge"], true);
}

TEST_F(DemoServerTest, VotesFromManyThreadsAreAllCounted) {
    const std::string id =
        std::to_string(getJson("/api/home-feed?market=us")["items"][3]["id"].get<std::int64_t>());
    const auto voteNeutral = [&](httplib::Client& client) {
        const auto res = client.Post("/api/react", "id=" + id + "&vote=neutral",
                                     "application/x-www-form-urlencoded");
        return res && res->status == 200 ? json::parse(res->body)["neutral"].get<int>() : -1;
    };
    const int before = voteNeutral(*client_);
    constexpr int kThreads = 4;
    constexpr int kVotesEach = 10;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", server_->port());
            for (int i = 0; i < kVotesEach; ++i) {
                if (voteNeutral(client) < 0) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures, 0);
    // Each request without a cookie is a new session, so every vote counts.
    EXPECT_EQ(voteNeutral(*client_), before + kThreads * kVotesEach + 1);
}

TEST_F(DemoServerTest, SubscribeRedirectsToTheBriefPageWithTheOutcome) {
    struct Case {
        std::string body;
        std::string location;
    };
    const std::vector<Case> cases = {
        {"email=reader%40example.com&tz=Europe%2FTallinn", "/brief?s=ok"},
        {"email=+reader%40example.com+&tz=Europe%2FTallinn", "/brief?s=ok"},
        {"email=reader.example.com&tz=Europe%2FTallinn", "/brief?s=bad"},
        {"email=%40example.com&tz=Europe%2FTallinn", "/brief?s=bad"},
        {"email=&tz=Europe%2FTallinn", "/brief?s=bad"},
        {"tz=Europe%2FTallinn", "/brief?s=bad"},
    };
    for (const Case& c : cases) {
        const auto res =
            client_->Post("/brief/subscribe", c.body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(res) << c.body;
        EXPECT_EQ(res->status, 303) << c.body;
        EXPECT_EQ(res->get_header_value("Location"), c.location) << c.body;
    }
    for (const std::string target : {"/brief?s=ok", "/brief?s=bad", "/brief"}) {
        const auto page = client_->Get(target);
        ASSERT_TRUE(page) << target;
        EXPECT_EQ(page->status, 200) << target;
        EXPECT_NE(page->body.find("brief"), std::string::npos) << target;
    }
}

struct ChatEvent {
    std::string data;
    steady_clock::time_point at;
};

struct ChatResult {
    int status = 0;
    std::string contentType;
    std::string raw;
    std::vector<ChatEvent> events;
};

// Posts a question and collects the stream's "data: " payloads as they arrive.
ChatResult streamChat(int port, const std::string& lang, const std::string& question,
                      std::function<void(const ChatEvent&)> onEvent = nullptr) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(40, 0);
    ChatResult result;
    std::string pending;
    httplib::Request req;
    req.method = "POST";
    req.path = "/api/chat?lang=" + lang;
    req.headers = {{"Accept", "text/event-stream"}};
    req.body = json{{"q", question}}.dump();
    req.set_header("Content-Type", "application/json");
    req.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
        result.raw.append(data, size);
        pending.append(data, size);
        for (auto end = pending.find("\n\n"); end != std::string::npos;
             end = pending.find("\n\n")) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            if (line.rfind("data: ", 0) == 0) {
                result.events.push_back({line.substr(6), steady_clock::now()});
                if (onEvent) {
                    onEvent(result.events.back());
                }
            }
        }
        return true;
    };
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    client.send(req, res, error);
    result.status = res.status;
    result.contentType = res.get_header_value("Content-Type");
    return result;
}

TEST_F(DemoServerTest, ChatStreamsTokensThenCitationsThenDone) {
    struct Case {
        std::string lang;
        std::string question;
        std::string expectedWord;
    };
    const std::vector<Case> cases = {
        {"en", "How are Baltic banks coping with lower rates?", "interest income"},
        {"fi", "What about Nokia orders?", "5G"},
        {"de", "Quelle est la tendance? <&> \"quoted\"", "Nordic and Baltic markets"},
    };
    for (const Case& c : cases) {
        const auto start = steady_clock::now();
        const ChatResult chat = streamChat(server_->port(), c.lang, c.question);
        ASSERT_EQ(chat.status, 200) << c.question;
        EXPECT_EQ(chat.contentType, "text/event-stream");
        ASSERT_GE(chat.events.size(), 7u) << chat.raw;
        // Every event is one data line followed by a blank line.
        EXPECT_EQ(chat.raw.rfind("data: [DONE]\n\n"), chat.raw.size() - 14) << chat.raw;

        std::string answer;
        const std::size_t tokens = chat.events.size() - 2;
        for (std::size_t i = 0; i < tokens; ++i) {
            const json event = json::parse(chat.events[i].data);
            ASSERT_TRUE(event.contains("token") && event["token"].is_string()) << event;
            EXPECT_FALSE(event["token"].get<std::string>().empty());
            answer += event["token"].get<std::string>();
        }
        EXPECT_NE(answer.find(c.question), std::string::npos) << answer;
        EXPECT_NE(answer.find(c.expectedWord), std::string::npos) << answer;

        const json citations = json::parse(chat.events[tokens].data)["citations"];
        ASSERT_TRUE(citations.is_array() && !citations.empty()) << chat.events[tokens].data;
        for (std::size_t i = 0; i < citations.size(); ++i) {
            EXPECT_EQ(citations[i]["n"], static_cast<int>(i + 1));
            EXPECT_FALSE(citations[i]["label"].get<std::string>().empty());
            EXPECT_FALSE(citations[i]["title"].get<std::string>().empty());
        }
        EXPECT_EQ(chat.events.back().data, "[DONE]");

        // The answer arrives piece by piece over a couple of seconds, not all at once.
        const auto spread = chat.events[tokens - 1].at - chat.events[0].at;
        EXPECT_GE(spread, std::chrono::milliseconds(800)) << c.question;
        EXPECT_LE(steady_clock::now() - start, std::chrono::seconds(6)) << c.question;
    }
}

TEST_F(DemoServerTest, ASecondServerCannotTakeAPortInUse) {
    DemoServer second;
    std::string error;
    EXPECT_FALSE(second.start(server_->port(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(second.port(), 0);
    EXPECT_EQ(getJson("/api/tv").size(), 2u) << "the first server keeps serving";
}

TEST_F(DemoServerTest, StopEndsAnOpenChatStream) {
    server_->stop();
    DemoOptions slow;
    slow.chatDuration = std::chrono::seconds(60);
    startServer(slow);

    std::promise<void> firstToken;
    std::once_flag once;
    auto chat = std::async(std::launch::async, [&] {
        return streamChat(
            server_->port(), "en", "Tell me about Tallink ferries",
            [&](const ChatEvent&) { std::call_once(once, [&] { firstToken.set_value(); }); });
    });
    ASSERT_EQ(firstToken.get_future().wait_for(std::chrono::seconds(10)),
              std::future_status::ready);

    const auto before = steady_clock::now();
    server_->stop();
    const auto stopTook = steady_clock::now() - before;
    ASSERT_EQ(chat.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const ChatResult result = chat.get();

    // The stream was cut, not played to its end (which would take a minute).
    EXPECT_LT(stopTook, std::chrono::seconds(10));
    EXPECT_EQ(result.raw.find("[DONE]"), std::string::npos);
    EXPECT_LT(result.events.size(), 5u);
}

// Runs the real binary with the given arguments; returns its exit status and everything it wrote.
std::pair<int, std::string> runBinary(const std::string& args) {
    const std::string command = std::string(DEMO_SERVER_BINARY) + " " + args + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, "popen failed"};
    }
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(DemoServerBinary, ExitStatusAndMessages) {
    // Hold a loopback port so that the server cannot take it.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string takenPort = std::to_string(ntohs(address.sin_port));

    struct Case {
        std::string args;
        int status;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"--port " + takenPort, 1, "127.0.0.1:" + takenPort},
        {"--port=" + takenPort, 1, "in use"},
        {"--help", 0, "Usage: vellmore-demo-server [--port N]"},
        {"--port", 2, "needs a value"},
        {"--port 70000", 2, "not a port number"},
        {"--port 80x", 2, "not a port number"},
        {"--verbose", 2, "unknown argument"},
        {"--halt", 2, "--halt needs a value"},
        {"--halt NOPE.XX", 2, "not a quoted symbol: NOPE.XX"},
        {"--at", 2, "--at needs a value"},
        {"--at -1", 2, "not a time in seconds: -1"},
        {"--at 12e5", 2, "not a time in seconds"},
        {"--chat-ms=700001", 2, "not a duration in milliseconds"},
        {"--port=" + takenPort + " --at=1800000000 --chat-ms 0", 1, "in use"},
        {"--port=" + takenPort + " --halt=nokia.he", 1, "in use"},
    };
    for (const Case& c : cases) {
        const auto [status, output] = runBinary(c.args);
        EXPECT_EQ(status, c.status) << c.args << ": " << output;
        EXPECT_NE(output.find(c.text), std::string::npos) << c.args << ": " << output;
    }
    ::close(holder);
}

} // namespace
