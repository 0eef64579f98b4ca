/*
 * Answers a question put to the demo server from canned English text, with no state carried from
 * one question to the next. answerQuestion picks a topic by keyword, puts an opening in the asked
 * language and a shortened quote of the question before the topic's answer, then splits the whole
 * into small tokens and returns them with the topic's citations. trimQuestion is a separate step:
 * answerQuestion does not call it, so blanks around a question stay in the quote unless the caller
 * trims first.
 */
#include "demo_chat.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vellmore::demo {
namespace {

struct Topic {
    // Compared with the question after lowerAscii, so a keyword with a capital letter would never
    // match.
    std::vector<std::string_view> keywords; // lower-case ASCII
    std::string_view answer;
    std::vector<ChatCitation> citations;
};

// The order of the list matters, because pickTopic takes the first topic with a hit: "Estonia
// bank" gets the bank answer, which stands before the Baltic economy one. The list is built on the
// first call and lives until the program ends, so references into it stay valid.
const std::vector<Topic>& topics() {
    static const std::vector<Topic> list = {
        {{"nokia", "ericsson", "telecom", "5g", "network", "telia"},
         "Network equipment makers have had a slow year: operators in Europe held back on 5G "
         "spending while they wait for spectrum auctions, and the large vendors answered with "
         "cost cuts. Order intake turned up in the last quarter, mostly from North America and "
         "India, and margins held better than analysts feared. The next reports will show "
         "whether the recovery reaches European operators as well.",
         {{1, "Vellmore Wire", "Nordic network vendors see orders turn after weak year"},
          {2, "Company filing", "Interim report, third quarter"},
          {3, "Harbour Street Securities", "Telecom equipment: sector note"}}},
        {{"oil", "gas", "energy", "equinor", "power", "electricity", "wind", "ignitis", "enefit"},
         "Power prices in the Baltic and Nordic region have been swinging with the wind. New "
         "wind and solar capacity pushed average prices down this year, while cold, still days "
         "still bring sharp peaks. Producers with their own renewable assets reported stable "
         "earnings, and grid operators keep investing in links between the Baltic states and "
         "the Nordics.",
         {{1, "Vellmore Wire", "Baltic power prices ease as wind capacity grows"},
          {2, "Energy Desk", "Winter outlook for the Nordic power market"}}},
        {{"bank", "rate", "ecb", "interest", "mortgage", "lhv", "inflation", "loan"},
         "With inflation in the euro area close to target, the central bank has been lowering "
         "rates step by step. For Baltic banks that means net interest income past its peak, "
         "but loan growth and fee income have made up for part of the fall. Most lenders kept "
         "their dividend plans, and capital ratios remain well above requirements.",
         {{1, "Vellmore Wire", "Baltic lenders trim loan margins as deposit growth slows"},
          {2, "Lindqvist Research", "Baltic banks: earnings after the rate peak"},
          {3, "Central bank", "Monetary policy statement"}}},
        {{"estonia", "latvia", "lithuania", "baltic", "tallinn", "riga", "vilnius", "economy",
          "gdp"},
         "The Baltic economies are growing again after two weak years. Lithuania leads on the "
         "back of exports and consumer spending, Latvia is recovering more slowly, and Estonia "
         "returned to growth as real wages rose. Tax changes and defence spending weigh on "
         "public budgets, and companies name the cost of labour as their main concern.",
         {{1, "Vellmore Wire", "Baltic growth picks up as real wages rise"},
          {2, "Statistics office", "Flash estimate of gross domestic product"}}},
        {{"novo", "pharma", "drug", "health", "biotech", "grindeks"},
         "Drug makers in the region remain among the largest listed companies, and their "
         "shares move mostly on trial results and pricing news from the United States. "
         "Smaller Baltic producers of generic medicines depend more on export markets and "
         "have been shifting sales away from the east.",
         {{1, "Vellmore Wire", "Nordic drug makers slip after US pricing remarks"},
          {2, "Company filing", "Clinical programme update"}}},
        {{"ship", "ferry", "tallink", "port", "freight", "cargo", "sailing"},
         "Ferry operators on the Baltic Sea report passenger numbers close to pre-pandemic "
         "levels, while cargo volumes depend on industrial demand in Finland and Sweden. "
         "Fuel costs and emission rules are the main pressure on margins, and several "
         "operators are ordering vessels that can run on cleaner fuels.",
         {{1, "Vellmore Wire", "Ferry operator adds summer sailings from Tallinn"},
          {2, "Port authority", "Monthly traffic statistics"}}},
    };
    return list;
}

// Has no keywords and is not part of topics(); pickTopic returns it when nothing in the list
// matches.
const Topic& generalTopic() {
    static const Topic topic = {
        {},
        "Nordic and Baltic markets ended the week slightly higher, with industrials and banks "
        "in the lead and real estate lagging. Trading volumes were below average ahead of the "
        "holidays. The calendar for next week is light: a few interim reports, the euro-area "
        "inflation figure and the central bank's last meeting of the year.",
        {{1, "Vellmore Wire", "Markets wrap: Nordic and Baltic shares edge higher"},
         {2, "Markets Live", "Week ahead"}}};
    return topic;
}

// Indexed by position in kLanguageOrder, so both arrays must keep the same order and length. Only
// this opening changes with the language; the rest of the answer stays English.
const std::array<std::string_view, 6> kOpenings = {
    "Here is what the wire says.",
    "Siin on uudisvoo kokkuvõte (inglise keeles).",
    "Tässä uutisvirran yhteenveto (englanniksi).",
    "Här är en sammanfattning från nyhetsflödet (på engelska).",
    "Voici le résumé du fil d'actualité (en anglais).",
    "Hier ist die Zusammenfassung aus dem Newsfeed (auf Englisch).",
};

constexpr std::array<std::string_view, 6> kLanguageOrder = {"en", "et", "fi", "sv", "fr", "de"};

// Counted in bytes, not characters, so a question in accented letters is cut after fewer
// characters.
constexpr std::size_t kQuotedQuestionBytes = 160;

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // The cast is needed because std::tolower has undefined behaviour for negative values,
        // which the bytes of UTF-8 letters give where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Cuts to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cutUtf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return std::string(text);
    }
    std::size_t end = limit;
    // text[end] is the first byte left out. If it is a continuation byte (binary 10xxxxxx), the
    // cut falls inside a character, so it moves back to that character's lead byte and drops the
    // character whole. With a limit of 160 and a two-byte letter at bytes 159 and 160, end becomes
    // 159.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    // The limit covers only the text kept; the ellipsis comes on top of it.
    return std::string(text.substr(0, end)) + "…";
}

// Matches a keyword at the start of a word, with any ending: "bank" is found in "banking", but
// "rate" is not found in "corporate".
bool mentions(const std::string& lowered, std::string_view keyword) {
    // A hit inside a word does not end the search. In "corporate rate" the first hit, at 5, is
    // rejected and the next, at 10, counts.
    for (auto pos = lowered.find(keyword); pos != std::string::npos;
         pos = lowered.find(keyword, pos + 1)) {
        const bool startsWord =
            pos == 0 || !std::isalnum(static_cast<unsigned char>(lowered[pos - 1]));
        if (startsWord) {
            return true;
        }
    }
    return false;
}

const Topic& pickTopic(std::string_view question) {
    const std::string lowered = lowerAscii(question);
    for (const Topic& topic : topics()) {
        for (std::string_view keyword : topic.keywords) {
            if (mentions(lowered, keyword)) {
                return topic;
            }
        }
    }
    return generalTopic();
}

// A few words per token; each token but the first carries the blank before its first word.
std::vector<std::string> tokenize(const std::string& text) {
    constexpr int kWordsPerToken = 3;
    std::vector<std::string> tokens;
    std::string current;
    int words = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t wordStart = text.find_first_not_of(' ', i);
        if (wordStart == std::string::npos) {
            break;
        }
        std::size_t wordEnd = text.find(' ', wordStart);
        if (wordEnd == std::string::npos) {
            wordEnd = text.size();
        }
        // The full token is pushed only when another word follows, so no empty token arises when
        // the word count is a multiple of three.
        if (words == kWordsPerToken) {
            tokens.push_back(std::move(current));
            // A moved-from string has unspecified content, so it must be cleared before it is
            // appended to again.
            current.clear();
            words = 0;
        }
        // Copies from i, not wordStart, to take the blanks before the word along. Joining the
        // tokens therefore gives back the text exactly, double blanks included, except for blanks
        // at its very end.
        current += text.substr(i, wordEnd - i);
        ++words;
        i = wordEnd;
    }
    if (!current.empty()) {
        tokens.push_back(std::move(current));
    }
    return tokens;
}

// Needs pos inside the text. Sets length to the byte width of the blank, and leaves it untouched
// when the result is false.
bool isBlankAt(std::string_view text, std::size_t pos, std::size_t& length) {
    static constexpr std::array<std::string_view, 4> kWideBlanks = {"\xC2\xA0", "\xE2\x80\x83",
                                                                    "\xE3\x80\x80", "\xE2\x80\x89"};
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        length = 1;
        return true;
    }
    for (std::string_view blank : kWideBlanks) {
        // Near the end of the text substr returns fewer bytes, which then compare unequal, so a
        // sequence cut short is no blank.
        if (text.substr(pos, blank.size()) == blank) {
            length = blank.size();
            return true;
        }
    }
    return false;
}

} // namespace

std::string trimQuestion(std::string_view text) {
    std::size_t length = 0;
    while (!text.empty() && isBlankAt(text, 0, length)) {
        text.remove_prefix(length);
    }
    // Scan backwards by trying each possible start of a trailing blank.
    bool trimmed = true;
    while (trimmed && !text.empty()) {
        trimmed = false;
        for (std::size_t width = 1; width <= 3 && width <= text.size(); ++width) {
            const std::size_t pos = text.size() - width;
            // The blank must reach exactly to the end of the text. For "a b", width 2 finds the
            // blank before "b", but its length is 1, so nothing is cut and the letter survives.
            if (isBlankAt(text, pos, length) && length == width) {
                text.remove_suffix(width);
                trimmed = true;
                break;
            }
        }
    }
    return std::string(text);
}

ChatAnswer answerQuestion(std::string_view question, std::string_view lang) {
    const Topic& topic = pickTopic(question);
    const auto langIt = std::find(kLanguageOrder.begin(), kLanguageOrder.end(), lang);
    // An unknown code, or a known one in capitals, gets index 0, the English opening.
    const std::size_t langIndex = langIt == kLanguageOrder.end()
                                      ? 0
                                      : static_cast<std::size_t>(langIt - kLanguageOrder.begin());

    std::string text(kOpenings[langIndex]);
    text += " You asked: \u201C" + cutUtf8(question, kQuotedQuestionBytes) + "\u201D ";
    text += topic.answer;
    text += " This answer is drawn from demo data and is not investment advice.";

    // Line breaks inside a quoted question would only split the quote; keep it on one line.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    // The tokens are made after the line breaks have become blanks, because tokenize splits at ' '
    // alone and would count words joined by a line break as one.
    return {tokenize(text), topic.citations};
}

} // namespace vellmore::demo
