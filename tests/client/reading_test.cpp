// Escaping, trimming, redaction and the JSON reading rules, without a server.
#include "client/client.h"
#include "client/json_read.h"
#include "client/text.h"

#include <gtest/gtest.h>

#include <map>

namespace vellmore {
namespace {

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  a b  ", "a b"},
        {"\t\n\v\f\r x \r\n", "x"},
        {"\u00a0\u3000\u2003nbsp\u2028\u0085", "nbsp"},
        {"\u200bzero width stays\u200b", "\u200bzero width stays\u200b"},
        {" \xff ", "\xff"},
        {"   ", ""},
        {"", ""},
        {"ä", "ä"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(trimSpace(in), want) << in;
}

TEST(RedactURL, HidesOnlyThePassword) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://user:secret@host.example/api", "https://user:xxxxx@host.example/api"},
        {"https://user@host.example", "https://user@host.example"},
        {"http://a:b@c@host:8080/x?y=z@w", "http://a:xxxxx@host:8080/x?y=z@w"},
        {"https://host.example/p?u=a:b@c", "https://host.example/p?u=a:b@c"},
        {"not a url", "not a url"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(redactURL(in), want) << in;
}

TEST(Escaping, QueryPathFormAndJsonWriters) {
    EXPECT_EQ(text::queryEscape("a b&c/d~e_f.g-h@ä"), "a+b%26c%2Fd~e_f.g-h%40%C3%A4");
    EXPECT_EQ(text::pathEscape("a b/c?d#e%f;g,h$&+:=@ä"),
              "a%20b%2Fc%3Fd%23e%25f%3Bg%2Ch$&+:=@%C3%A4");
    EXPECT_EQ(text::formEncode({{"vote", "up"}, {"id", "-42"}}), "id=-42&vote=up");
    EXPECT_EQ(text::formEncode({{"tz", "Europe/Tallinn"}, {"email", "a@b.ee"}}),
              "email=a%40b.ee&tz=Europe%2FTallinn");
    EXPECT_EQ(text::jsonQuote("<a & \"b\">\\"), R"("\u003ca \u0026 \"b\"\u003e\\")");
    EXPECT_EQ(text::jsonQuote(std::string("\b\f\n\r\t\x01\x1f\x7f", 8)),
              "\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\"");
    EXPECT_EQ(text::jsonQuote("\u2028\u2029é€😀"), "\"\\u2028\\u2029é€😀\"");
    EXPECT_EQ(text::jsonQuote("a\xff\xc3z"), "\"a\\ufffd\\ufffdz\"");
}

TEST(FoldCase, SimpleFoldingAcrossScripts) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"TITLE", "title"},     {"ÀÉÎÕÜÞ", "àéîõüþ"}, {"ĀĂĹŽŸ", "āăĺžÿ"},
        {"ΣΑΡΩΝ ς", "σαρων σ"}, {"ΆΈΏ", "άέώ"},       {"ПРИВЕТ ЁЖ Ѣ", "привет ёж ѣ"},
        {"\u212A\u017F", "ks"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(text::foldCase(in), want) << in;
}

struct StoryCase {
    std::string name;
    std::string body;
    Story want;
    bool wantError;
};

TEST(JsonReading, StoryRecords) {
    const std::vector<StoryCase> cases = {
        {"exact keys",
         R"({"id":7,"Title":"t","Label":"l","Summary":"s","Publisher":"p","when":"w","Body":"b"})",
         {7, "t", "l", "s", "p", "w", "b"},
         false},
        {"other letter case",
         R"({"ID":7,"title":"t","LABEL":"l","wHEN":"w"})",
         {7, "t", "l", "", "", "w", ""},
         false},
        {"long s folds onto s", "{\"\u017Fummary\":\"s\"}", {0, "", "", "s", "", "", ""}, false},
        {"unknown members skipped",
         R"({"Title":"t","x":{"a":[1,{"b":null}]},"y":[true]})",
         {0, "t", "", "", "", "", ""},
         false},
        {"later duplicate wins across case",
         R"({"Title":"a","title":"b","TITLE":"c"})",
         {0, "c", "", "", "", "", ""},
         false},
        {"null leaves the field",
         R"({"Title":"a","Title":null,"id":null})",
         {0, "a", "", "", "", "", ""},
         false},
        {"white space around", " \n\t{\"id\":-5}\r\n ", {-5, "", "", "", "", "", ""}, false},
        {"body just null", "null", {}, false},
        {"int64 bounds",
         R"({"id":9223372036854775807})",
         {INT64_MAX, "", "", "", "", "", ""},
         false},
        {"invalid UTF-8 repaired",
         "{\"Title\":\"a\xffz\xc3\"}",
         {0, "a\uFFFDz\uFFFD", "", "", "", "", ""},
         false},
        {"lone surrogates repaired",
         R"({"Title":"\ud800x\udc00","Label":"\ud83d\ude00"})",
         {0, "\uFFFDx\uFFFD", "😀", "", "", "", ""},
         false},
        {"escaped backslash is not an escape",
         R"({"Title":"\\ud800"})",
         {0, "\\ud800", "", "", "", "", ""},
         false},
        {"text id keeps other members",
         R"({"id":"12","Title":"t"})",
         {0, "t", "", "", "", "", ""},
         true},
        {"id beyond int64",
         R"({"id":9223372036854775808,"Title":"t"})",
         {0, "t", "", "", "", "", ""},
         true},
        {"fraction id", R"({"id":1.0,"Title":"t"})", {0, "t", "", "", "", "", ""}, true},
        {"exponent id", R"({"id":1e2})", {}, true},
        {"number title", R"({"Title":5,"Label":"l"})", {0, "", "l", "", "", "", ""}, true},
        {"object title", R"({"Title":{"a":1},"Label":"l"})", {0, "", "l", "", "", "", ""}, true},
        {"list at top", R"([1,2])", {}, true},
        {"text at top", R"("x")", {}, true},
    };
    for (const auto& c : cases) {
        Story got;
        const Error err = json::decode(c.body, json::storySchema(), got);
        EXPECT_EQ(err.has_value(), c.wantError) << c.name << ": " << err.value_or("");
        EXPECT_EQ(got, c.want) << c.name;
        if (err) {
            EXPECT_EQ(err->rfind("json: ", 0), 0u) << *err;
        }
    }
}

TEST(JsonReading, MalformedBodiesStoreNothing) {
    const std::vector<std::string> bodies = {
        "",
        "   ",
        R"({"Title":"a"} {"Title":"b"})",
        R"({"Title":"a"}x)",
        R"({"Title":"a")",
        "<html><body>busy</body></html>",
        R"({"Title":"a",})",
        R"({"id":1e400})",
    };
    const Story before{1, "kept", "", "", "", "", ""};
    for (const auto& body : bodies) {
        Story got = before;
        const Error err = json::decode(body, json::storySchema(), got);
        EXPECT_TRUE(err.has_value()) << body;
        EXPECT_EQ(got, before) << body;
    }
}

TEST(JsonReading, FeedItemsList) {
    std::vector<Story> items;
    EXPECT_FALSE(
        json::decode(R"({"more":1,"ITEMS":[{"id":1},null,{"id":2}]})", json::feedSchema(), items));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].ID, 1);
    EXPECT_EQ(items[1], Story{});
    EXPECT_EQ(items[2].ID, 2);

    EXPECT_FALSE(json::decode(R"({"items":[{"id":1}],"items":null})", json::feedSchema(), items));
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(json::decode(R"({"items":{"id":1}})", json::feedSchema(), items));
    EXPECT_TRUE(json::decode(R"({"items":[1,{"id":2}]})", json::feedSchema(), items));
}

TEST(JsonReading, TextTableKeepsKeysExactly) {
    std::map<std::string, std::string> t;
    EXPECT_FALSE(json::decodeTextTable(R"({"Price":"1","name":null,"a":"x","a":"y"})", t));
    EXPECT_EQ(t, (std::map<std::string, std::string>{{"Price", "1"}, {"name", ""}, {"a", "y"}}));
    for (const char* body : {R"({"price":12.5})", R"({"x":1,"name":"n"})", R"({"x":true})",
                             R"({"x":[]})", R"({"x":{}})", R"([])"}) {
        t.clear();
        EXPECT_TRUE(json::decodeTextTable(body, t).has_value()) << body;
    }
}

} // namespace
} // namespace vellmore
