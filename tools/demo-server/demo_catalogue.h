// Sample data of the demo server: wire releases for every market and language, company quotes
// and the live TV schedule. Everything is generated deterministically, so every run of the server
// serves the same releases under the same ids, and the same quote for the same minute. The feeds
// of the global, Nordic and Baltic markets report now and then on the share price of companies
// that have a quote, by the name their quote gives.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmore::demo {

// Market and language codes in the order of the client's selectors.
inline constexpr std::array<std::string_view, 8> kMarkets = {"global",  "ee", "lv", "lt",
                                                             "nordics", "uk", "fr", "us"};
inline constexpr std::array<std::string_view, 6> kLanguages = {"en", "et", "fi", "sv", "fr", "de"};

// Releases generated per market and language pair.
inline constexpr int kStoriesPerFeed = 80;

struct DemoStory {
    std::int64_t id = 0;
    std::string title;
    std::string label;
    std::string summary;
    std::string publisher;
    std::string when;        // "YYYY-MM-DD HH:MM"
    std::string body;        // full text, paragraphs separated by a blank line
    bool bodyInFeed = false; // whether the feed already carries the full body
};

struct DemoQuote {
    std::string symbol;
    std::string name;
    std::string price;
    std::string currency;
    std::string change;
    std::string changePct;
    std::string pe;
    std::string marketCap;
    std::string revenue;
};

// Index of a code in kMarkets / kLanguages, or nothing for an unknown code (exact match).
std::optional<std::size_t> marketIndex(std::string_view code);
std::optional<std::size_t> languageIndex(std::string_view code);

// The releases of one feed, newest first. Indexes must be valid.
const std::vector<DemoStory>& feedStories(std::size_t market, std::size_t language);

// The release with this id, or nullptr.
const DemoStory* findStory(std::int64_t id);

// Whole minutes since 1970-01-01 00:00 UTC: the time step of the quotes.
std::int64_t minuteOf(std::chrono::system_clock::time_point time);

// The quote for a symbol, matched without regard to ASCII letter case, as it stands in the given
// minute, or nothing for an unknown symbol. Prices move a little from one minute to the next, the
// same way on every run, and stay within a few per cent of a fixed centre; change and changePct
// are measured against a previous close that does not move, and every number keeps the number
// of decimals the company's price is written with.
std::optional<DemoQuote> quoteAt(std::string_view symbol, std::int64_t minute);

// The symbols of every quoted company, in a fixed order.
std::vector<std::string> quoteSymbols();

struct TvSlot {
    std::string now;
    std::string next;
};

// What the live programme plays in the given local hour (0..23) and what follows.
TvSlot tvSchedule(int hour);

} // namespace vellmore::demo
