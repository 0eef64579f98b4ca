// Sample data of the demo server: wire releases for every market and language, company quotes
// and the live TV schedule. Everything is generated deterministically, so every run of the server
// serves the same releases under the same ids.
#pragma once

#include <array>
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

// The quote for a symbol, matched without regard to ASCII letter case, or nullptr.
const DemoQuote* findQuote(std::string_view symbol);
const std::vector<DemoQuote>& allQuotes();

struct TvSlot {
    std::string now;
    std::string next;
};

// What the live programme plays in the given local hour (0..23) and what follows.
TvSlot tvSchedule(int hour);

} // namespace vellmore::demo
