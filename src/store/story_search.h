// Searching the kept stories and keeping stories for good: the types of the store's search and
// the full-text query it builds from what a person typed. Free of Qt.
//
// The search covers every story the store holds for one server: its title, label, summary and
// text (the full text where it was fetched, else the feed's body), through an SQLite FTS5 index
// that the writer keeps up to date with the stories table. Letter case and diacritics do not
// matter ("cafe" finds "Café").
#pragma once

#include "client/client.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmore::store {

using TimePoint = std::chrono::system_clock::time_point;

struct StorySearch {
    // The server's stories only (a serverKey).
    std::string server;
    // As typed: split at white space into words, each matched as a word of the story, the last
    // one also as the beginning of a word while it is not followed by a space. Nothing in it is
    // ever read as query syntax: quotes, "NEAR", "*", "-", "^", "col:" and parentheses are text.
    std::string text;
    // Only stories that a feed of this market, of this language, showed; any when empty.
    std::string market;
    std::string lang;
    // Only stories first seen at or after this time.
    std::optional<TimePoint> since;
    // Only kept stories.
    bool onlyKept = false;
    // Only stories whose label, title or summary name one of these (each a run of words, as a
    // company name or a symbol stem); a story must then also pass `accept`, when given, which
    // sees the story without its Body (it runs on the searching thread).
    std::vector<std::string> mentions;
    std::function<bool(const Story&)> accept;
    // At most this many stories come back, newest first; `total` counts them all.
    std::int64_t limit = 200;
};

// True when `search` asks for anything: words, kept stories or mentions. A search that asks for
// nothing finds nothing (it does not list every story).
bool asksForAnything(const StorySearch& search);

struct FoundStory {
    Story story; // Body: the full text where it was fetched, else the feed's body
    TimePoint firstSeen;
    bool kept = false;

    bool operator==(const FoundStory&) const = default;
};

struct SearchResults {
    std::vector<FoundStory> stories; // newest first (first seen), then the higher id
    std::int64_t total = 0;          // every story found, beyond the limit too
    bool cancelled = false;          // stopped before it ended: the results are incomplete
};

// The words of `text` that can match anything (white-space separated, each with at least one
// letter or digit; bytes beyond ASCII count as letters).
std::vector<std::string> searchWords(std::string_view text);

// The FTS5 expression for `words` (and `mentions`): each word a quoted string with its quotes
// doubled, so that no input can change the query; `prefixLast` adds "*" after the last word.
// Mentions become one OR group restricted to the title, label and summary columns. Empty when
// there is nothing to match.
std::string matchExpression(const std::vector<std::string>& words, bool prefixLast,
                            const std::vector<std::string>& mentions = {});

// What Forget keeps.
enum class ForgetKeeps { Nothing, KeptStories };

} // namespace vellmore::store
