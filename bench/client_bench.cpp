// Client costs measured beside their floors:
//  - binding a 2 MiB feed into Story records vs nlohmann's bare json::parse of the same bytes;
//  - a Feed round trip on loopback vs a bare libcurl GET of the same URL (same in-process server).
#include "client/client.h"
#include "client/json_read.h"
#include "support/test_server.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// A feed of realistic items, about `bytes` long.
std::string makeFeed(std::size_t bytes) {
    std::string out = R"({"items":[)";
    for (int i = 0; out.size() < bytes; ++i) {
        if (i) out += ',';
        out +=
            R"({"id":)" + std::to_string(1000000 + i) +
            R"(,"Title":"Nordic lender raises outlook after strong quarter \u2014 shares up )" +
            std::to_string(i % 17) +
            R"( %","Label":"Results","Summary":"The bank said net interest income rose on higher )"
            R"(rates while loan losses stayed low; the board proposes a larger dividend.",)"
            R"("Publisher":"Vellmore Wire","when":"2026-03-14T08:00:00Z","Body":"")" +
            "}";
    }
    out += R"(],"next":null})";
    return out;
}

const std::string& bigFeed() {
    static const std::string feed = makeFeed(2 * 1024 * 1024 - 4096);
    return feed;
}

// Reads `body` into Story records once per iteration.
void bindFeedLoop(benchmark::State& state, const std::string& body) {
    for (auto _ : state) {
        std::vector<vellmore::Story> items;
        auto err = vellmore::json::decode(body, vellmore::json::feedSchema(), items);
        benchmark::DoNotOptimize(items.data());
        if (err) state.SkipWithError(err->c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_BindFeed2MiB(benchmark::State& state) {
    const std::string& body = bigFeed();
    bindFeedLoop(state, body);
}
BENCHMARK(BM_BindFeed2MiB)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse2MiB(benchmark::State& state) {
    const std::string& body = bigFeed();
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(body);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_NlohmannParse2MiB)->Unit(benchmark::kMillisecond);

// The decoding share of a round trip: the loopback feed's body alone.
void BM_BindFeed20KiB(benchmark::State& state) {
    const std::string body = makeFeed(20 * 1024);
    for (auto _ : state) {
        std::vector<vellmore::Story> items;
        auto err = vellmore::json::decode(body, vellmore::json::feedSchema(), items);
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_BindFeed20KiB)->Unit(benchmark::kMicrosecond);

// The same with raw non-ASCII text throughout (Cyrillic and Estonian titles and summaries), so
// that the UTF-8 checking path of the string scanner shows.
void BM_BindFeed20KiBNonAscii(benchmark::State& state) {
    std::string body = R"({"items":[)";
    for (int i = 0; body.size() < 20 * 1024; ++i) {
        if (i) body += ',';
        body +=
            R"({"id":)" + std::to_string(i) +
            R"(,"Title":"Банк повысил прогноз после сильного квартала — акции выросли",)"
            R"("Label":"Tulemused","Summary":"Pank ütles, et netointressitulu kasvas kõrgemate )"
            R"(intressimäärade tõttu; nõukogu teeb ettepaneku suurema dividendi maksmiseks.",)"
            R"("Publisher":"Vellmore Wire","when":"2026-03-14T08:00:00Z"})";
    }
    body += "]}";
    bindFeedLoop(state, body);
}
BENCHMARK(BM_BindFeed20KiBNonAscii)->Unit(benchmark::kMicrosecond);

// Serves the feed at two sizes: a typical one of about 20 KiB (market "ee") and a small one of
// about 1 KiB (market "xs"), so that the HTTP path shows apart from decoding.
vellmore::test::TestServer& feedServer() {
    static vellmore::test::TestServer server;
    static const bool routed = [] {
        auto typical = std::make_shared<std::string>(makeFeed(20 * 1024));
        auto small = std::make_shared<std::string>(makeFeed(1024));
        server.on("GET", "/api/home-feed",
                  [typical, small](const httplib::Request& req, httplib::Response& res) {
                      res.set_content(req.get_param_value("market") == "xs" ? *small : *typical,
                                      "application/json");
                  });
        return true;
    }();
    (void)routed;
    return server;
}

const char* marketFor(const benchmark::State& state) {
    return state.range(0) == 0 ? "xs" : "ee";
}

void BM_FeedRoundTrip(benchmark::State& state) {
    auto& server = feedServer();
    const auto client = vellmore::NewClient(server.url());
    const char* market = marketFor(state);
    for (auto _ : state) {
        auto r = client->Feed({}, market, "en", 40);
        if (r.error) state.SkipWithError(r.error->c_str());
        benchmark::DoNotOptimize(r.value.data());
    }
}

std::size_t collect(char* data, std::size_t size, std::size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

void BM_BareCurlGet(benchmark::State& state) {
    auto& server = feedServer();
    const std::string url =
        server.url() + "/api/home-feed?lang=en&market=" + marketFor(state) + "&n=40";
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("curl failed");
        benchmark::DoNotOptimize(body.data());
    }
    curl_easy_cleanup(easy);
}

// Interleaved so that both sides of each pair see the same machine load.
BENCHMARK(BM_FeedRoundTrip)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCurlGet)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FeedRoundTrip)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCurlGet)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
