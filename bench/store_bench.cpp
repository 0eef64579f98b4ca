// The store over a simulated year: 365 days of 8 feed loads a day, 40 stories each (about a
// dozen new per load), feed bodies of 1.5-4 KB, every fifth new story opened (full body fetched,
// read mark), an answer a day, with pruning as the program runs it. Prints the database size
// month by month, how long the caller's side of a save takes (it only enqueues), how long the
// writer takes per load, how long opening the year-old store takes, how long the store's search
// takes for a common and a rare word, and the file's size with its search index and without.
//
//   bench/bench_store [folder]   (a temporary folder when none is given; removed afterwards)
#include "store/store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace {

using namespace vellmore;
using namespace vellmore::store;
using Steady = std::chrono::steady_clock;

std::string words(std::mt19937& rng, std::size_t bytes) {
    static const char* vocabulary[] = {
        "market",    "shares",  "quarter", "revenue", "Helsinki", "Tallinn",  "Riga",
        "Vilnius",   "Nordic",  "Baltic",  "profit",  "guidance", "dividend", "board",
        "announced", "today",   "per",     "cent",    "million",  "euros",    "growth",
        "operating", "result",  "company", "expects", "report",   "interim",  "outlook",
        "investors", "trading", "the",     "and",     "of",       "in",       "to",
        "a",         "for",     "its",     "with",    "on"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(vocabulary) - 1);
    std::string text;
    while (text.size() < bytes) {
        if (!text.empty()) text += ' ';
        text += vocabulary[pick(rng)];
    }
    return text;
}

// A word of no other story, in the title of one story in every rareEvery: what a search for a
// rare word finds (a dozen of the stories kept at any time).
constexpr const char* rareWord = "icebreaker";
constexpr std::int64_t rareEvery = 500;

Story makeStory(std::mt19937& rng, std::int64_t id) {
    std::uniform_int_distribution<std::size_t> title(50, 110), summary(200, 400), body(1500, 4000);
    return {id,
            words(rng, title(rng)) + (id % rareEvery == 0 ? std::string(" ") + rareWord : ""),
            "Company announcement",
            words(rng, summary(rng)),
            "Vellmore Wire",
            "2026-03-01T09:12:00Z",
            words(rng, body(rng))};
}

// A compacted copy of the database at `to`.
void vacuumInto(sqlite3* db, const std::filesystem::path& to) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, to.string().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
}

double ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    std::string folder;
    bool temporary = false;
    if (argc > 1) {
        folder = argv[1];
    } else {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "store-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        temporary = true;
    }
    const auto path = std::filesystem::path(folder) / "store.sqlite";

    auto now = std::make_shared<TimePoint>(
        TimePoint(std::chrono::sys_days(std::chrono::year{2026} / 1 / 1)));
    Options options;
    options.path = path;
    options.clock = [now] { return *now; };

    constexpr int days = 365, loadsPerDay = 8, feedSize = 40, newPerLoad = 12;
    const std::string server = serverKey("https://wire.vellmore.app");
    std::mt19937 rng(2026);
    std::vector<Story> feed;
    std::int64_t nextId = 1;
    std::vector<double> enqueue;
    double totalWrite = 0, longestWrite = 0;
    {
        auto store = Store::open(options);
        if (!store->available()) {
            std::fprintf(stderr, "store unavailable: %s\n", store->openResult().reason.c_str());
            return 1;
        }
        std::printf("day  stories-seen  size-MB\n");
        for (int day = 0; day < days; ++day) {
            for (int load = 0; load < loadsPerDay; ++load) {
                *now += std::chrono::hours(24) / loadsPerDay;
                std::vector<Story> fresh;
                for (int i = 0; i < newPerLoad; ++i)
                    fresh.push_back(makeStory(rng, nextId++));
                feed.insert(feed.begin(), fresh.begin(), fresh.end());
                if (feed.size() > feedSize) feed.resize(feedSize);

                std::vector<Story> opened;
                for (int i = 0; i < newPerLoad; i += 5) {
                    opened.push_back(fresh[static_cast<std::size_t>(i)]);
                    opened.back().Body += "\n\n" + words(rng, 2000);
                }
                const auto begin = Steady::now();
                store->saveFeed(server, "global", "en", feed, *now);
                for (const Story& s : opened) {
                    store->saveStory(server, s, *now);
                    store->markRead(server, {s.ID}, *now);
                }
                const auto enqueued = Steady::now();
                store->flush();
                const auto written = Steady::now();
                enqueue.push_back(ms(enqueued - begin));
                longestWrite = std::max(longestWrite, ms(written - enqueued));
                totalWrite += ms(written - enqueued);
            }
            store->saveAnswer({0, server, "How did " + words(rng, 20) + " do?", "en", *now,
                               words(rng, 1200), AnswerOutcome::Finished});
            if ((day + 1) % 30 == 0 || day + 1 == days) {
                store->flush();
                std::printf("%3d  %12lld  %7.2f\n", day + 1, static_cast<long long>(nextId - 1),
                            static_cast<double>(store->info().sizeBytes) / (1024.0 * 1024.0));
            }
        }
        std::sort(enqueue.begin(), enqueue.end());
        const auto at = [&](double q) {
            return enqueue[static_cast<std::size_t>(q * static_cast<double>(enqueue.size() - 1))];
        };
        std::printf("loads: %d; caller side of one load's saves (enqueue only): median %.3f ms, "
                    "99th percentile %.3f ms, longest %.3f ms; writer per load: mean %.2f ms, "
                    "longest %.2f ms\n",
                    days * loadsPerDay, at(0.5), at(0.99), enqueue.back(),
                    totalWrite / (days * loadsPerDay), longestWrite);
    }
    const auto openBegin = Steady::now();
    auto reopened = Store::open(options);
    const auto opened = Steady::now();
    const auto wire = reopened->latestWire(server, "global", "en");
    const auto read = Steady::now();
    std::printf("open after a year: %.2f ms; latest wire (%zu stories) read: %.2f ms; "
                "database size: %.2f MB (%lld bytes)\n",
                ms(opened - openBegin), wire ? wire->stories.size() : 0, ms(read - opened),
                static_cast<double>(reopened->info().sizeBytes) / (1024.0 * 1024.0),
                static_cast<long long>(reopened->info().sizeBytes));
    // The same store without its search index: the index's share of the file, both compacted
    // so that free pages count on neither side.
    for (const char* word : {"market", rareWord}) {
        StorySearch query;
        query.server = server;
        query.text = std::string(word) + " ";
        std::vector<double> times;
        std::int64_t found = 0;
        for (int i = 0; i < 21; ++i) {
            const auto begin = Steady::now();
            found = reopened->search(query).total;
            times.push_back(ms(Steady::now() - begin));
        }
        std::sort(times.begin(), times.end());
        std::printf(
            "search \"%s\" in the store: %lld stories found, median %.2f ms, longest %.2f ms "
            "(the newest 200 with their texts)\n",
            word, static_cast<long long>(found), times[times.size() / 2], times.back());
    }
    reopened.reset();
    const auto withIndex = std::filesystem::path(folder) / "with-index.sqlite";
    const auto withoutIndex = std::filesystem::path(folder) / "without-index.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(path.string().c_str(), &db);
    vacuumInto(db, withIndex);
    sqlite3_close(db);
    std::filesystem::copy_file(withIndex, std::filesystem::path(folder) / "stripped.sqlite");
    sqlite3_open((std::filesystem::path(folder) / "stripped.sqlite").string().c_str(), &db);
    sqlite3_exec(db,
                 "DROP TRIGGER stories_search_insert; DROP TRIGGER stories_search_delete; "
                 "DROP TRIGGER stories_search_update; DROP TABLE story_search;",
                 nullptr, nullptr, nullptr);
    vacuumInto(db, withoutIndex);
    sqlite3_close(db);
    const auto a = static_cast<double>(std::filesystem::file_size(withIndex));
    const auto b = static_cast<double>(std::filesystem::file_size(withoutIndex));
    std::printf("size compacted: with the search index %.2f MB, without %.2f MB: %.3fx "
                "(goal: at most 1.3x)\n",
                a / (1024.0 * 1024.0), b / (1024.0 * 1024.0), a / b);
    for (const char* name : {"with-index.sqlite", "without-index.sqlite", "stripped.sqlite"})
        std::filesystem::remove(std::filesystem::path(folder) / name);
    if (temporary) std::filesystem::remove_all(folder);
    return 0;
}
