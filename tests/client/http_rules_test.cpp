// The transport's rules that need no transfer, each on its own: status lines and phrases,
// header fields, where a request and its redirects may go, and the cookie-store bounds.
#include "curl/cookie_limits.h"
#include "curl/header_lines.h"
#include "curl/status_phrases.h"
#include "curl/url_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vellmore {
namespace {

// ---------------------------------------------------------------------------------------------
// Status lines

TEST(StatusLine, TextIsThePhraseAsSentOrTheStandardOne) {
    struct Case {
        std::string line;
        long status;
        std::string text;
    } const cases[] = {
        {"HTTP/1.1 404 Not Found\r\n", 404, "404 Not Found"},
        {"HTTP/1.1 404 Nope, Not Here\r\n", 404, "404 Nope, Not Here"},
        {"HTTP/1.0 599 Odd One\n", 599, "599 Odd One"},
        // No phrase sent: the standard one, or none for a code without one.
        {"HTTP/1.1 503\r\n", 503, "503 Service Unavailable"},
        {"HTTP/1.1 418\r\n", 418, "418 I'm a teapot"},
        {"HTTP/1.1 599\r\n", 599, "599 "},
        // HTTP/2 and HTTP/3 carry no phrase; a server's text after the code is not one.
        {"HTTP/2 404 \r\n", 404, "404 Not Found"},
        {"HTTP/2 200\r\n", 200, "200 OK"},
        {"HTTP/3 308 whatever\r\n", 308, "308 Permanent Redirect"},
        {"HTTP/1.1 100 Continue\r\n", 100, "100 Continue"},
        {"HTTP/1.1\r\n", 0, "0 "},
    };
    for (const auto& c : cases) {
        const auto got = parseStatusLine(c.line);
        ASSERT_TRUE(got.has_value()) << c.line;
        EXPECT_EQ(got->status, c.status) << c.line;
        EXPECT_EQ(got->text, c.text) << c.line;
    }
    for (const char* notStatus : {"Location: /x\r\n", "http/1.1 200 OK\r\n", "\r\n", ""})
        EXPECT_FALSE(parseStatusLine(notStatus).has_value()) << notStatus;
}

TEST(StatusPhrases, StandardCodesOnly) {
    const std::pair<long, std::string> cases[] = {
        {200, "OK"},
        {301, "Moved Permanently"},
        {404, "Not Found"},
        {413, "Request Entity Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {511, "Network Authentication Required"},
        {0, ""},
        {207, ""},
        {306, ""},
        {599, ""},
        {-1, ""},
    };
    for (const auto& [code, phrase] : cases)
        EXPECT_EQ(standardPhrase(code), phrase) << code;
}

// ---------------------------------------------------------------------------------------------
// Header fields

TEST(HeaderLines, FieldValues) {
    struct Case {
        std::string line;
        std::string name;
        std::optional<std::string> value;
    } const cases[] = {
        {"Location: /next\r\n", "location", "/next"},
        {"LOCATION:\t /next \r\n", "location", "/next"},
        {"location:/a b\n", "location", "/a b"},
        {"Location:\r\n", "location", ""},
        {"Location : /x\r\n", "location", std::nullopt}, // a blank before the colon
        {"Locations: /x\r\n", "location", std::nullopt},
        {"X-Location: /x\r\n", "location", std::nullopt},
        {"Location\r\n", "location", std::nullopt},
        {"Set-Cookie: a=1; Path=/\r\n", "set-cookie", "a=1; Path=/"},
    };
    for (const auto& c : cases) {
        const auto got = headerValue(c.line, c.name);
        EXPECT_EQ(got.has_value(), c.value.has_value()) << c.line;
        if (got && c.value) {
            EXPECT_EQ(*got, *c.value) << c.line;
        }
    }
}

TEST(HeaderLines, CookieNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"a=1; Path=/", "a"}, {" b = 2", "b"},  {"c", "c"},     {"d;Secure", "d"},
        {"=v", ""},           {"\te\t=1", "e"}, {"f\r\n", "f"}, {"g h=1", "g h"},
    };
    for (const auto& [value, name] : cases)
        EXPECT_EQ(cookieName(value), name) << value;
}

TEST(HeaderLines, StartsWithNoCase) {
    EXPECT_TRUE(startsWithNoCase("Accept: x", "accept:"));
    EXPECT_TRUE(startsWithNoCase("ACCEPT:", "accept:"));
    EXPECT_FALSE(startsWithNoCase("Accept-Encoding: x", "accept:"));
    EXPECT_FALSE(startsWithNoCase("Acc", "accept:"));
}

// ---------------------------------------------------------------------------------------------
// Request URLs and redirects

TEST(UrlPolicy, OnlyAbsoluteHttpUrlsWithAHostAreSent) {
    const std::pair<std::string, std::string> refused[] = {
        {"", "invalid URL: cannot parse the server address"},
        {"wire.example/api", "invalid URL: cannot parse the server address"},
        {"http:/h/api", "invalid URL: the server address must begin with http://"},
        {"http:///h/api", "invalid URL: the server address must begin with http://"},
        {"HTTPS:/h", "invalid URL: the server address must begin with HTTPS://"},
        {"ftp://h/x", "unsupported protocol \"ftp\": the server address must be http or https"},
        {"file:///etc/passwd",
         "unsupported protocol \"file\": the server address must be http or https"},
        {"http://[::1", "invalid URL: cannot parse the server address"},
        {"http://user@", "invalid URL: cannot parse the server address"},
    };
    for (const auto& [url, text] : refused) {
        const Error err = unusableURL(url, parseUrl(url));
        EXPECT_EQ(err, text) << url;
        if (err) {
            EXPECT_EQ(err.kind(), ErrorKind::InvalidInput) << url;
        }
    }
    for (const std::string url : {"http://h", "HTTP://h:8080/x/api/tv", "https://u:p@h/api?q=1",
                                  "http://[::1]:80/", "http://127.0.0.1:1/api/tv"})
        EXPECT_FALSE(unusableURL(url, parseUrl(url))) << url;
}

TEST(UrlPolicy, ParsedPartsDecideWhereCredentialsGo) {
    const UrlParts p = parseUrl("http://User:Secret@Wire.Example/api");
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.scheme, "http");
    EXPECT_EQ(p.host, "wire.example");
    EXPECT_EQ(p.port, "80");
    EXPECT_EQ(p.user, "User");
    EXPECT_EQ(p.password, "Secret");
    EXPECT_EQ(parseUrl("https://h:8443/").port, "8443");
    EXPECT_FALSE(parseUrl("not a url").ok);
}

TEST(UrlPolicy, RedirectsByStatus) {
    struct Case {
        std::string name;
        std::string method;
        std::string url;
        long status;
        std::string location;
        std::string wantMethod;
        std::string wantURL;
        bool bodyKept;
        std::string wantError; // "" = followed
    } const cases[] = {
        {"303 after POST is a bodiless GET", "POST", "http://h/a", 303, "/b", "GET", "http://h/b",
         false, ""},
        {"302 after POST is a bodiless GET", "POST", "http://h/a", 302, "b", "GET", "http://h/b",
         false, ""},
        {"301 after POST is a bodiless GET", "POST", "http://h/a/x", 301, "../c?d=1", "GET",
         "http://h/c?d=1", false, ""},
        {"307 keeps POST and body", "POST", "http://h/a", 307, "/b", "POST", "http://h/b", true,
         ""},
        {"308 keeps POST and body", "POST", "http://h/a", 308, "/b", "POST", "http://h/b", true,
         ""},
        {"GET stays GET", "GET", "http://h/a", 302, "https://o/b", "GET", "https://o/b", true, ""},
        {"scheme-relative", "GET", "https://h/a", 302, "//o:8080/b", "GET", "https://o:8080/b",
         true, ""},
        {"blanks are escaped", "GET", "http://h/a", 302, "/a b", "GET", "http://h/a%20b", true, ""},
        // Credentials go along on the same scheme, host and port only.
        {"same host keeps credentials", "GET", "http://u:p@H/a", 302, "/b", "GET", "http://u:p@H/b",
         true, ""},
        {"default port is the same port", "GET", "http://u:p@h/a", 302, "http://h:80/b", "GET",
         "http://u:p@h:80/b", true, ""},
        {"another host gets none", "GET", "http://u:p@h/a", 302, "http://o/b", "GET", "http://o/b",
         true, ""},
        {"another host's own are dropped", "GET", "http://u:p@h/a", 302, "http://x:y@o/b", "GET",
         "http://o/b", true, ""},
        {"another port gets none", "GET", "http://u:p@h/a", 302, "http://h:81/b", "GET",
         "http://h:81/b", true, ""},
        {"another scheme gets none", "GET", "http://u:p@h/a", 302, "https://h/b", "GET",
         "https://h/b", true, ""},
        // Refused: the request stays as it was.
        {"ftp refused", "POST", "http://h/a", 302, "ftp://h/x", "POST", "http://h/a", true,
         "redirect to an unsupported scheme refused"},
        {"file refused", "GET", "http://h/a", 301, "file:///etc/passwd", "GET", "http://h/a", true,
         "redirect to an unsupported scheme refused"},
        {"empty Location", "GET", "http://h/a", 302, "", "GET", "http://h/a", true,
         "redirect with a Location that cannot be parsed"},
        {"unparsable Location", "GET", "http://h/a", 302, "http://[::1", "GET", "http://h/a", true,
         "redirect with a Location that cannot be parsed"},
    };
    for (const auto& c : cases) {
        HttpRequest req;
        req.method = c.method;
        req.url = c.url;
        req.body = "b=1";
        req.contentType = "application/x-www-form-urlencoded";
        req.headers = {"Accept: application/json"};
        const Error err = followRedirect(req, c.status, c.location, parseUrl(c.url));
        EXPECT_EQ(err.value_or(""), c.wantError) << c.name;
        if (err) {
            EXPECT_EQ(err.kind(), ErrorKind::Transfer) << c.name;
        }
        EXPECT_EQ(req.method, c.wantMethod) << c.name;
        EXPECT_EQ(req.url, c.wantURL) << c.name;
        EXPECT_EQ(req.body.empty(), !c.bodyKept) << c.name;
        EXPECT_EQ(req.contentType.empty(), !c.bodyKept) << c.name;
        EXPECT_EQ(req.headers, std::vector<std::string>{"Accept: application/json"}) << c.name;
    }
}

TEST(UrlPolicy, RedirectStatuses) {
    for (long s : {301, 302, 303, 307, 308})
        EXPECT_TRUE(isRedirect(s)) << s;
    for (long s : {200, 300, 304, 305, 306, 309, 400})
        EXPECT_FALSE(isRedirect(s)) << s;
}

// ---------------------------------------------------------------------------------------------
// Cookie-store bounds

// A cookie line as libcurl lists it.
std::string cookieLine(const std::string& domain, const std::string& name) {
    return domain + "\tFALSE\t/\tFALSE\t0\t" + name + "\tv";
}

// "c7" for ("c", 7). (Appending, not "c" + std::to_string(7), which GCC 12 warns of under
// the sanitizers: GCC bug 105329.)
std::string numbered(const char* prefix, int i) {
    std::string s(prefix);
    s += std::to_string(i);
    return s;
}

// The names of cookie lines (the sixth field).
std::vector<std::string> names(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::size_t start = 0;
        for (int field = 0; field < 5; ++field)
            start = line.find('\t', start) + 1;
        out.push_back(line.substr(start, line.find('\t', start) - start));
    }
    return out;
}

TEST(CookieLimits, OldestGoFirstPerHostAndInAll) {
    struct Case {
        std::string name;
        std::vector<std::string> stored;   // in the store's order
        std::vector<std::string> setOrder; // noted oldest first
        std::optional<std::vector<std::string>> kept;
    };
    std::vector<Case> cases;
    {
        Case c{"within the bounds", {}, {}, std::nullopt};
        for (int i = 0; i < 50; ++i) {
            c.stored.push_back(cookieLine("h", numbered("c", i)));
            c.setOrder.push_back(numbered("c", i));
        }
        c.stored.push_back(cookieLine("other", "x"));
        cases.push_back(c);
    }
    {
        // Listed newest first; the one set longest ago goes.
        Case c{"51 on one host", {}, {}, std::vector<std::string>{}};
        for (int i = 50; i >= 0; --i)
            c.stored.push_back(cookieLine("h", numbered("c", i)));
        for (int i = 0; i <= 50; ++i)
            c.setOrder.push_back(numbered("c", i));
        for (int i = 50; i >= 1; --i)
            c.kept->push_back(numbered("c", i));
        cases.push_back(c);
    }
    {
        // The host is counted without libcurl's HttpOnly mark and without a leading dot.
        Case c{"one host in three spellings", {}, {}, std::vector<std::string>{}};
        for (int i = 0; i < 51; ++i) {
            const char* domain = i % 3 == 0 ? "h" : i % 3 == 1 ? ".h" : "#HttpOnly_.h";
            c.stored.push_back(cookieLine(domain, numbered("c", i)));
            c.setOrder.push_back(numbered("c", i));
            if (i > 0) c.kept->push_back(numbered("c", i));
        }
        cases.push_back(c);
    }
    {
        Case c{"never noted counts as oldest", {}, {}, std::vector<std::string>{}};
        for (int i = 0; i < 50; ++i) {
            c.stored.push_back(cookieLine("h", numbered("c", i)));
            c.setOrder.push_back(numbered("c", i));
        }
        c.stored.push_back(cookieLine("h", "unknown"));
        for (int i = 0; i < 50; ++i)
            c.kept->push_back(numbered("c", i));
        cases.push_back(c);
    }
    {
        Case c{"301 in all", {}, {}, std::vector<std::string>{}};
        for (int i = 0; i < 301; ++i) {
            c.stored.push_back(cookieLine(numbered("h", i), numbered("c", i)));
            c.setOrder.push_back(numbered("c", i));
            if (i > 0) c.kept->push_back(numbered("c", i));
        }
        cases.push_back(c);
    }
    {
        Case c{"both bounds", {}, {}, std::vector<std::string>{}};
        for (int i = 0; i < 260; ++i) {
            c.stored.push_back(cookieLine(numbered("a", i), numbered("a", i)));
            c.setOrder.push_back(numbered("a", i));
        }
        for (int i = 0; i < 55; ++i) {
            c.stored.push_back(cookieLine("h", numbered("h", i)));
            c.setOrder.push_back(numbered("h", i));
        }
        // 315 in all, 55 on h: a0..a14 go for the total, then h0..h4 for the host.
        for (int i = 15; i < 260; ++i)
            c.kept->push_back(numbered("a", i));
        for (int i = 5; i < 55; ++i)
            c.kept->push_back(numbered("h", i));
        cases.push_back(c);
    }
    for (const auto& c : cases) {
        CookieLimits limits;
        limits.noteSet(c.setOrder);
        const auto got = limits.overflow(c.stored);
        ASSERT_EQ(got.has_value(), c.kept.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(names(*got), *c.kept) << c.name;
        }
    }
}

TEST(CookieLimits, ForgetsTheOrderOfCookiesNoLongerStored) {
    CookieLimits limits;
    std::vector<std::string> many;
    for (int i = 0; i < 700; ++i)
        many.push_back(numbered("gone", i));
    limits.noteSet(many);
    limits.noteSet({"kept"});
    EXPECT_EQ(limits.remembered(), 701u);
    EXPECT_FALSE(limits.overflow({cookieLine("h", "kept")}).has_value());
    EXPECT_EQ(limits.remembered(), 1u);
}

} // namespace
} // namespace vellmore
