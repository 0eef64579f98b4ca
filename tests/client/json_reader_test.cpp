// The JSON reader against nlohmann/json as a reference: the well-formedness verdict on a table of
// hand-written bodies and on a deterministic corpus of mutated feeds, and the bound records of
// every well-formed one.
#include "client/client.h"
#include "client/json_read.h"
#include "client/text.h"
#include "json_reference.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vellmore {
namespace {

using Ordered = nlohmann::ordered_json;

struct Verdict {
    bool wellFormed = false;
    std::vector<Story> items;
    Error error;
};

Verdict readFeed(std::string_view body) {
    Verdict v;
    v.error = json::decodeRecord(body, json::feedSchema(), &v.items, v.wellFormed);
    return v;
}

using test::referenceVerdict;
using test::repaired;

bool keyMatches(const std::string& key, std::string_view fieldKey) {
    return key == fieldKey || text::foldCase(key) == text::foldCase(fieldKey);
}

// The feed binding rules applied to nlohmann's document, members in document order. Returns
// false when the document has keys that fold together within one object (nlohmann keeps the
// first position of a repeated key, so the order of such members is lost).
bool referenceFeed(const Ordered& doc, std::vector<Story>& items, bool& typeError) {
    const auto ambiguous = [](const Ordered& obj) {
        std::vector<std::string> seen;
        for (const auto& [k, v] : obj.items()) {
            const std::string f = text::foldCase(k);
            for (const auto& s : seen)
                if (s == f) return true;
            seen.push_back(f);
        }
        return false;
    };
    items.clear();
    typeError = false;
    if (doc.is_null()) return true;
    if (!doc.is_object()) {
        typeError = true;
        return true;
    }
    if (ambiguous(doc)) return false;
    for (const auto& [key, list] : doc.items()) {
        if (!keyMatches(key, "items")) continue;
        if (list.is_null()) {
            items.clear();
            continue;
        }
        if (!list.is_array()) {
            typeError = true;
            continue;
        }
        items.clear();
        for (const auto& element : list) {
            Story& s = items.emplace_back();
            if (element.is_null()) continue;
            if (!element.is_object()) {
                typeError = true;
                continue;
            }
            if (ambiguous(element)) return false;
            for (const auto& [k, v] : element.items()) {
                if (v.is_null()) continue;
                if (keyMatches(k, "id")) {
                    if (v.is_number_integer() &&
                        (!v.is_number_unsigned() ||
                         v.get<std::uint64_t>() <= std::uint64_t(INT64_MAX)))
                        s.ID = v.get<std::int64_t>();
                    else
                        typeError = true;
                    continue;
                }
                std::string* field = nullptr;
                for (auto [name, target] : {std::pair{"Title", &s.Title},
                                            {"Label", &s.Label},
                                            {"Summary", &s.Summary},
                                            {"Publisher", &s.Publisher},
                                            {"when", &s.When},
                                            {"Body", &s.Body}})
                    if (!field && keyMatches(k, name)) field = target;
                if (!field) continue;
                if (v.is_string())
                    *field = v.get<std::string>();
                else
                    typeError = true;
            }
        }
    }
    return true;
}

// Checks one body against the reference; returns whether the reader took it as well-formed.
bool checkAgainstReference(const std::string& body, const std::string& label) {
    const Verdict got = readFeed(body);
    const int want = referenceVerdict(body);
    if (want < 0) return got.wellFormed;
    EXPECT_EQ(got.wellFormed, want == 1) << label << ": " << got.error.value_or("") << "\n" << body;
    if (!got.wellFormed || want != 1) {
        if (!got.wellFormed) {
            EXPECT_TRUE(got.error.has_value()) << label;
            if (got.error) {
                EXPECT_EQ(got.error->rfind("json: syntax error at byte ", 0), 0u)
                    << label << ": " << *got.error;
            }
        }
        return got.wellFormed;
    }
    std::vector<Story> items;
    bool typeError = false;
    if (!referenceFeed(Ordered::parse(repaired(body)), items, typeError)) return true;
    EXPECT_EQ(got.items, items) << label << "\n" << body;
    EXPECT_EQ(got.error.has_value(), typeError) << label << ": " << got.error.value_or("") << "\n"
                                                << body;
    return true;
}

std::string nested(int depth) {
    return R"({"x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST(JsonReader, WellFormednessMatchesTheReference) {
    const std::vector<std::string> bodies = {
        // Well-formed.
        "null",
        "{}",
        " \t\r\n{ \"items\" : [ ] } \r\n\t",
        R"({"items":[{"id":1,"Title":"a\"b\\c\/d\b\f\n\r\t\u0041\u00e9\u20ac\ud83d\ude00"}]})",
        R"({"items":[{"Title":"\u0000","Label":"\ud800","Summary":"\udc00\ud800x"}]})",
        R"({"items":[{"Title":"\uD83D\uDE00 \ud83d\u0041 \uDBFF\uDFFF"}]})",
        "{\"items\":[{\"Title\":\"del \x7f, \xc3\xa9, \xe2\x82\xac, \xf0\x9f\x98\x80\"}]}",
        "{\"items\":[{\"Title\":\"bad \xff \xc3( \xe2\x82 \xed\xa0\x80 \xc0\xaf "
        "\xf5\x80\x80\x80\"}]}",
        R"({"x":[1,-0,0.5,-1.5e-3,2E+10,3e0,true,false,null,"s",{"a":{}}],"items":null})",
        R"({"ITEMS":[{"ID":-9223372036854775808,"tItLe":"t"},null,{}],"Items":[{"id":1}]})",
        R"({"items":[{"id":1.0},{"id":1e2},{"id":"1"},{"id":9223372036854775808},{"Title":1}]})",
        R"({"items":{"id":1}})",
        R"([{"items":[]}])",
        R"("text")",
        "12",
        nested(json::kMaxDepth),
        // Not well-formed.
        "",
        " ",
        "nul",
        "True",
        "{",
        "{}}",
        "{} {}",
        "{}x",
        R"({"a"})",
        R"({"a":})",
        R"({"a" 1})",
        R"({"a":1,})",
        R"({,})",
        "[1,]",
        "[1 2]",
        "[,1]",
        R"({'a':1})",
        R"({a:1})",
        R"({"a":1}// c)",
        R"(/* c */{})",
        R"({"a":01})",
        R"({"a":-})",
        R"({"a":.5})",
        R"({"a":1.})",
        R"({"a":+1})",
        R"({"a":1e})",
        R"({"a":1e+})",
        R"({"a":0x10})",
        R"({"a":NaN})",
        R"({"a":"\x"})",
        R"({"a":"\u12"})",
        R"({"a":"\u12G4"})",
        R"({"a":"\)",
        R"({"a":"open)",
        "{\"a\":\"raw\ttab\"}",
        "{\"a\":\"raw\nnewline\"}",
        std::string("{\"a\":\"nul\0\"}", 11),
        "{\"a\":1}\x0b",
        "\x0c{}",
        "{\"a\":1}\xc2\xa0",
        "\xff{}",
    };
    for (const auto& body : bodies)
        checkAgainstReference(body, "table");
}

// Limits of our own where nlohmann takes the body: a byte-order mark is no white space, and
// nesting is bounded.
TEST(JsonReader, RejectsWhatTheReferenceTolerates) {
    for (const std::string& body :
         {std::string("\xEF\xBB\xBF{}"), nested(json::kMaxDepth + 1), std::string(1000000, '['),
          std::string(json::kMaxDepth + 1, '{')}) {
        Story got{1, "kept", "", "", "", "", ""};
        const Error err = json::decode(body, json::storySchema(), got);
        ASSERT_TRUE(err.has_value()) << body.substr(0, 20);
        EXPECT_EQ(err->rfind("json: syntax error at byte ", 0), 0u) << *err;
        EXPECT_EQ(got, (Story{1, "kept", "", "", "", "", ""}));
    }
}

TEST(JsonReader, SyntaxErrorsNameTheByteOffset) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "json: syntax error at byte 0: unexpected end of input"},
        {R"({"Title":"a",})", "json: syntax error at byte 13: "},
        {R"({"id":01})", "json: syntax error at byte 7: unexpected '1'"},
        {R"({"id":1} x)", "json: syntax error at byte 9: unexpected 'x' after the value"},
        {"{\"Title\":\"a\x01\"}", "json: syntax error at byte 11: control character in string"},
        {R"({"Title":"\q"})", "json: syntax error at byte 10: invalid escape in string"},
        {R"({"id":1e400})", "json: syntax error at byte 6: number 1e400 is out of range"},
        {nested(json::kMaxDepth + 1),
         "json: syntax error at byte 516: nesting deeper than 512 levels"},
    };
    for (const auto& [body, want] : cases) {
        Story got;
        const Error err = json::decode(body, json::storySchema(), got);
        ASSERT_TRUE(err.has_value()) << body;
        EXPECT_EQ(err->substr(0, want.size()), want) << body;
    }
}

// Every kind of byte that ends a plain run, at every position within and across the 8-byte
// blocks that the string scanner reads at once.
TEST(JsonReader, StringBytesAtEveryOffset) {
    struct Special {
        std::string raw;  // as written in the body
        std::string text; // as read; empty: a syntax error
    };
    const std::vector<Special> specials = {
        {R"(\")", "\""},
        {R"(\\)", "\\"},
        {R"(\n)", "\n"},
        {R"(\u00e9)", "é"},
        {R"(\ud83d\ude00)", "😀"},
        {R"(\udc00)", "\uFFFD"},
        {R"(\ud83d\ue000)", "\uFFFD\ue000"},
        {R"(\ud83d\u0041)", "\uFFFDA"},
        {"é", "é"},
        {"\xe2\x82\xac", "€"},
        {"\xff", "\uFFFD"},
        {"\xe2\x82", "\uFFFD\uFFFD"},
        {"\x7f", "\x7f"},
        {"\x1f", ""},
        {"\t", ""},
    };
    for (const auto& sp : specials) {
        for (std::size_t before = 0; before < 18; ++before) {
            for (std::size_t after : {std::size_t(0), std::size_t(1), std::size_t(9)}) {
                const std::string a(before, 'a'), b(after, 'b');
                const std::string body = R"({"Title":")" + a + sp.raw + b + R"(","Label":"L"})";
                Story got;
                const Error err = json::decode(body, json::storySchema(), got);
                if (sp.text.empty()) {
                    EXPECT_TRUE(err.has_value()) << body;
                    continue;
                }
                EXPECT_FALSE(err.has_value()) << body << ": " << *err;
                EXPECT_EQ(got.Title, a + sp.text + b) << body;
                EXPECT_EQ(got.Label, "L") << body;
            }
        }
    }
}

// Raw bytes in strings read exactly as the client's UTF-8 decoder takes them: every lead byte
// with continuation bytes around the edges of the valid ranges.
TEST(JsonReader, RawUtf8AsTheDecoderReadsIt) {
    const auto expected = [](const std::string& raw) {
        std::string out;
        for (std::size_t i = 0; i < raw.size();) {
            std::size_t len = 0;
            if (text::decodeRune(raw, i, len) == text::kInvalidRune)
                out += "\uFFFD";
            else
                out += raw.substr(i, len);
            i += len;
        }
        return out;
    };
    const unsigned char edges[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0};
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned char second : edges) {
            for (unsigned char rest : {0x80, 0xBF, 0x41}) {
                std::string raw{static_cast<char>(lead), static_cast<char>(second),
                                static_cast<char>(rest), static_cast<char>(rest)};
                raw += "z";
                const std::string body = R"({"Title":")" + raw + R"("})";
                Story got;
                const Error err = json::decode(body, json::storySchema(), got);
                EXPECT_FALSE(err.has_value()) << body << ": " << *err;
                EXPECT_EQ(got.Title, expected(raw)) << std::hex << lead << ' ' << int(second);
            }
        }
    }
}

TEST(JsonReader, IntegerFieldNumbers) {
    enum Outcome { Stored, TypeError, Malformed };
    struct Case {
        std::string literal;
        Outcome outcome;
        std::int64_t value = 0;
    };
    const std::vector<Case> cases = {
        {"0", Stored, 0},
        {"-0", Stored, 0},
        {"42", Stored, 42},
        {"-17", Stored, -17},
        {"9223372036854775807", Stored, INT64_MAX},
        {"-9223372036854775808", Stored, INT64_MIN},
        {"9223372036854775808", TypeError},
        {"-9223372036854775809", TypeError},
        {"18446744073709551616", TypeError},
        {"123456789012345678901234567890", TypeError},
        {"1.0", TypeError},
        {"0.5", TypeError},
        {"1e2", TypeError},
        {"1E+2", TypeError},
        {"-1e-2", TypeError},
        {"1e-400", TypeError},
        {"\"12\"", TypeError},
        {"true", TypeError},
        {"[]", TypeError},
        {"{}", TypeError},
        {"1e400", Malformed},
        {"-1e400", Malformed},
        {"1" + std::string(400, '0'), Malformed},
        {"01", Malformed},
        {"-", Malformed},
        {"--1", Malformed},
        {".5", Malformed},
        {"1.", Malformed},
        {"+1", Malformed},
        {"1e", Malformed},
        {"1.e5", Malformed},
        {"0x1", Malformed},
    };
    const Story before{5, "kept", "", "", "", "", ""};
    for (const auto& c : cases) {
        const std::string body = R"({"Label":"l","id":)" + c.literal + R"(,"Summary":"s"})";
        Story got = before;
        const Error err = json::decode(body, json::storySchema(), got);
        switch (c.outcome) {
        case Stored:
            EXPECT_FALSE(err.has_value()) << c.literal << ": " << *err;
            EXPECT_EQ(got, (Story{c.value, "", "l", "s", "", "", ""})) << c.literal;
            break;
        case TypeError:
            ASSERT_TRUE(err.has_value()) << c.literal;
            EXPECT_EQ(err->rfind("json: ", 0), 0u) << *err;
            EXPECT_EQ(err->find("syntax"), std::string::npos) << *err;
            EXPECT_EQ(got, (Story{0, "", "l", "s", "", "", ""})) << c.literal;
            break;
        case Malformed:
            ASSERT_TRUE(err.has_value()) << c.literal;
            EXPECT_EQ(err->rfind("json: syntax error at byte ", 0), 0u) << *err;
            EXPECT_EQ(got, before) << c.literal;
            break;
        }
    }
}

// Numbers of any size are well-formed where nobody reads them, and numbers are no texts.
TEST(JsonReader, NumbersOutsideIntegerFields) {
    Story got;
    EXPECT_FALSE(
        json::decode(R"({"x":1e400,"y":[-1e999,{"z":1e400}],"id":3})", json::storySchema(), got));
    EXPECT_EQ(got.ID, 3);

    std::map<std::string, std::string> table{{"kept", "1"}};
    EXPECT_TRUE(json::decodeTextTable(R"({"Price":"1","PE":12})", table).has_value());
    EXPECT_EQ(table, (std::map<std::string, std::string>{{"Price", "1"}}));
    table = {{"kept", "1"}};
    EXPECT_TRUE(json::decodeTextTable(R"({"Price":"1","PE":1e400})", table).has_value());
    EXPECT_EQ(table, (std::map<std::string, std::string>{{"kept", "1"}}));
}

// A realistic feed body with escapes, non-ASCII text, unknown members of every type and keys in
// another letter case.
std::string sampleFeed() {
    return R"({"items":[)"
           R"({"id":1041,"Title":"Nordic lender raises outlook \u2014 shares up 4 %",)"
           R"("Label":"Results","Summary":"Net interest income rose; \"strong\" quarter.",)"
           R"("Publisher":"Vellmore Wire","when":"2026-03-14T08:00:00Z","Body":""},)"
           R"({"ID":-7,"title":"Tallinna börsil tõus","label":"Börs","extra":{"a":[1,2.5,-3e2]},)"
           R"("Body":null,"flags":[true,false,null],"score":0.75},)"
           "{\"id\":0,\"Title\":\"Caf\xc3\xa9 \\ud83d\\ude00 \\/ "
           "tab\\t\",\"Summary\":\"\xe2\x82\xac 5\"},"
           R"(null],"next":null,"count":3})";
}

TEST(JsonReader, MutatedFeedsMatchTheReference) {
    const std::string base = sampleFeed();
    ASSERT_TRUE(checkAgainstReference(base, "base"));
    std::mt19937 rng(20260315);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    static constexpr char structural[] = "{}[],:\"\\ 0-+.eE\x01\xc3";
    int accepted = 0, rejected = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string body = base;
        const int edits = 1 + static_cast<int>(pick(2));
        for (int e = 0; e < edits && !body.empty(); ++e) {
            const std::size_t at = pick(body.size());
            switch (pick(5)) {
            case 0: // flip one bit
                body[at] = static_cast<char>(body[at] ^ (1 << pick(8)));
                break;
            case 1: // cut short
                body.resize(at);
                break;
            case 2: // insert a structural byte
                body.insert(at, 1, structural[pick(sizeof structural - 1)]);
                break;
            case 3: // drop a byte
                body.erase(at, 1);
                break;
            default: // replace with any byte
                body[at] = static_cast<char>(pick(256));
                break;
            }
        }
        if (checkAgainstReference(body, "mutation " + std::to_string(i)))
            ++accepted;
        else
            ++rejected;
    }
    // The corpus must exercise both verdicts to mean anything.
    EXPECT_GT(accepted, 200);
    EXPECT_GT(rejected, 200);
}

} // namespace
} // namespace vellmore
