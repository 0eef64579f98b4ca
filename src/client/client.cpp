/*
 * Turns the calls of Client into HTTP exchanges on a shared HttpClient, and their answers into a
 * value or an error. The JSON reads go through getRaw, which bounds the body and sorts out
 * failures, and then through a decoder; Vote, Subscribe and StreamChat build their own POST and
 * body handler. An exchange's error is looked at before its status, since the status means
 * something only once an answer has come.
 */
#include "client/client.h"

#include "client/client_testing.h"
#include "client/event_stream.h"
#include "client/json_read.h"
#include "client/text.h"
#include "http.h"

#include <map>

namespace vellmore {
namespace {

constexpr std::size_t kJsonLimit = 2 * 1024 * 1024;
// Bounds the vote's answer and the part of a refused chat's body that goes into the error message.
constexpr std::size_t kSmallLimit = 4096;

// Reads at most `limit` bytes of the body into `out`.
BodyHandler bounded(std::string& out, std::size_t limit) {
    // The handler keeps a reference to `out`, which must outlive the exchange and start no longer
    // than `limit`, or `room` would wrap round.
    BodyHandler h;
    h.data = [&out, limit](std::string_view piece) {
        // With a limit of 4096 and 4000 bytes held, a piece of 200 bytes adds its first 96 and the
        // handler returns false to end the transfer. The cut raises no error here; the decoder
        // gets what was kept.
        const std::size_t room = limit - out.size();
        out.append(piece.substr(0, room));
        return out.size() < limit;
    };
    return h;
}

struct TVAnswer {
    std::string now;
    std::string next;
};

const json::Schema& tvSchema() {
    // Built once, at first use. Each entry finds its field through an untyped pointer, so the
    // record passed in must be a TVAnswer and the Kind must match the field's type.
    static const json::Schema s{{
        {"now", json::Kind::Text, [](void* r) -> void* { return &static_cast<TVAnswer*>(r)->now; }},
        {"next", json::Kind::Text,
         [](void* r) -> void* { return &static_cast<TVAnswer*>(r)->next; }},
    }};
    return s;
}

struct Tally {
    std::int64_t Up = 0;
    std::int64_t Neutral = 0;
    std::int64_t Down = 0;
    bool Nudge = false;
};

const json::Schema& tallySchema() {
    // The rules of tvSchema hold here too, with a Tally as the record.
    static const json::Schema s{{
        {"Up", json::Kind::Integer, [](void* r) -> void* { return &static_cast<Tally*>(r)->Up; }},
        {"Neutral", json::Kind::Integer,
         [](void* r) -> void* { return &static_cast<Tally*>(r)->Neutral; }},
        {"Down", json::Kind::Integer,
         [](void* r) -> void* { return &static_cast<Tally*>(r)->Down; }},
        {"Nudge", json::Kind::Boolean,
         [](void* r) -> void* { return &static_cast<Tally*>(r)->Nudge; }},
    }};
    return s;
}

// GET Base+path with "Accept: application/json", the body read up to 2 MiB into `body`.
Error getRaw(HttpClient& http, std::stop_token stop, const std::string& base, std::string_view path,
             std::string& body) {
    HttpRequest req;
    req.url = base + std::string(path);
    req.headers = {"Accept: application/json"};
    BodyHandler handler = bounded(body, kJsonLimit);
    const Exchange ex = http.perform(stop, std::move(req), handler);
    if (ex.error) return ex.error;
    if (ex.cancelled) return ex.readError; // a stopped read is no answer to decode
    // Checked before any decoding, so that an error page is not taken for the JSON asked for.
    if (ex.status >= 400)
        return Error::httpStatus(ex.status, std::string(path) + " " + ex.statusText);
    return std::nullopt;
}

template <class T>
Error get(HttpClient& http, std::stop_token stop, const std::string& base, std::string_view path,
          const json::Schema& schema, T& target) {
    std::string body;
    if (Error err = getRaw(http, stop, base, path, body)) return err;
    return json::decode(body, schema, target);
}

} // namespace

Client::Client(std::string base, std::shared_ptr<HttpClient> http)
    : Base(std::move(base)), http_(std::move(http)) {}
Client::~Client() = default;

Result<std::vector<vellmore::Story>> Client::Feed(std::stop_token stop, std::string_view market,
                                                  std::string_view lang, std::int64_t n) const {
    // Market "global", language "et" and n 0 ask for n=40 and lang=et, with no market parameter.
    if (n <= 0) n = 40;
    std::vector<std::pair<std::string, std::string>> params{{"n", std::to_string(n)}};
    if (!market.empty() && market != "global") params.emplace_back("market", std::string(market));
    if (!lang.empty()) params.emplace_back("lang", std::string(lang));
    const std::string path = "/api/home-feed?" + text::formEncode(std::move(params));
    std::vector<vellmore::Story> items;
    if (Error err = get(*http_, stop, Base, path, json::feedSchema(), items)) return {{}, err};
    return {std::move(items), std::nullopt};
}

Result<vellmore::Story> Client::Story(std::stop_token stop, std::int64_t id,
                                      const vellmore::Story& fallback) const {
    vellmore::Story s;
    const Error err =
        get(*http_, stop, Base, "/api/news/" + std::to_string(id), json::storySchema(), s);
    if (!err) {
        if (s.Body.empty()) s.Body = s.Summary;
        return {std::move(s), std::nullopt};
    }
    // The fallback stands in for any failure, cancellation included, and the result then carries
    // no error. The ID check keeps another release's text from being returned for this one; a
    // fallback without a title is not used.
    if (fallback.ID == id && !fallback.Title.empty()) return {fallback, std::nullopt};
    return {{}, err};
}

Result<TVSchedule> Client::TV(std::stop_token stop) const {
    TVAnswer tv;
    if (Error err = get(*http_, stop, Base, "/api/tv", tvSchema(), tv)) return {{}, err};
    return {{std::move(tv.now), std::move(tv.next)}, std::nullopt};
}

Result<Company> Client::Quote(std::stop_token stop, std::string_view symbol) const {
    const std::string path = "/api/company/" + text::pathEscape(symbol);
    std::string body;
    if (Error err = getRaw(*http_, stop, Base, path, body)) return {{}, err};
    std::map<std::string, std::string> table;
    if (Error err = json::decodeTextTable(body, table)) return {{}, err};
    // A key the answer lacks becomes an empty string, not an error.
    const auto field = [&table](const char* key) {
        const auto it = table.find(key);
        return it == table.end() ? std::string() : it->second;
    };
    // Filled by position, so the order here must follow the order of Company's members.
    Company c{field("symbol"),   field("name"),       field("price"),
              field("currency"), field("change"),     field("change_pct"),
              field("pe"),       field("market_cap"), field("revenue")};
    return {std::move(c), std::nullopt};
}

Result<std::string> Client::Vote(std::stop_token stop, std::int64_t id,
                                 std::string_view vote) const {
    HttpRequest req;
    req.method = "POST";
    req.url = Base + "/api/react";
    req.contentType = "application/x-www-form-urlencoded";
    req.body = text::formEncode({{"id", std::to_string(id)}, {"vote", std::string(vote)}});
    std::string body;
    BodyHandler handler = bounded(body, kSmallLimit);
    const Exchange ex = http_->perform(stop, std::move(req), handler);
    if (ex.error) return {{}, ex.error};
    if (ex.cancelled) return {{}, ex.readError};
    if (ex.status >= 400) return {{}, Error::httpStatus(ex.status, "vote " + ex.statusText)};
    // An answer that is not a tally is a failure, not a tally of zeros.
    Tally t;
    if (Error err = json::decode(body, tallySchema(), t)) return {{}, err};
    // Counts of 3, 1 and 0 read "Up 3 · Neutral 1 · Down 0"; cast shows this line as the note.
    std::string line = "Up " + std::to_string(t.Up) + " · Neutral " + std::to_string(t.Neutral) +
                       " · Down " + std::to_string(t.Down);
    if (t.Nudge) line += " · Register free to keep your votes";
    return {std::move(line), std::nullopt};
}

Result<std::string> Client::Subscribe(std::stop_token stop, std::string_view email) const {
    HttpRequest req;
    req.method = "POST";
    req.url = Base + "/brief/subscribe";
    req.contentType = "application/x-www-form-urlencoded";
    req.body = text::formEncode({{"email", trimSpace(email)}, {"tz", "Europe/Tallinn"}});
    BodyHandler handler;
    // The outcome is read from the address the redirects end at, not from the page, so the
    // transfer is ended once the head is in.
    handler.head = [](long) { return false; };
    const Exchange ex = http_->perform(stop, std::move(req), handler);
    if (ex.error) return {{}, ex.error};
    if (ex.status >= 400) return {{}, Error::httpStatus(ex.status, "brief " + ex.statusText)};
    std::string_view query;
    // Only what lies between "?" and "#" is searched: "/brief?s=later#top" gives "s=later".
    // `query` points into ex.finalURL and needs that string alive.
    if (const auto q = ex.finalURL.find('?'); q != std::string::npos) {
        query = std::string_view(ex.finalURL).substr(q + 1);
        if (const auto hash = query.find('#'); hash != std::string_view::npos)
            query = query.substr(0, hash);
    }
    if (query.find("s=bad") != std::string_view::npos)
        return {{}, Error(ErrorKind::InvalidInput, "enter a valid email")};
    if (query.find("s=later") != std::string_view::npos)
        return {"Saved. The brief mailer is not sending yet.", std::nullopt};
    // Reached when neither mark is found, also when the address has no query at all.
    return {"Check your email to confirm the 8:00 brief.", std::nullopt};
}

Result<ChatAnswer> Client::StreamChat(std::stop_token stop, std::string_view question,
                                      std::string_view lang, const TokenFunc& onToken) const {
    const std::string q = trimSpace(question);
    if (q.empty()) return {{}, Error(ErrorKind::InvalidInput, "ask something")};

    HttpRequest req;
    req.method = "POST";
    req.url = Base + "/api/chat?lang=" + text::queryEscape(lang);
    req.contentType = "application/json";
    req.headers = {"Accept: text/event-stream"};
    req.body = "{\"q\":" + text::jsonQuote(q) + "}";

    std::string failedBody; // the first bytes of an answer of status 400 or more
    bool failed = false;
    ChatStreamReader reader(onToken);

    BodyHandler handler;
    // The head comes before any data, so the data handler knows whether its bytes belong to the
    // event stream or to an error answer.
    handler.head = [&failed](long status) {
        failed = status >= 400;
        return true;
    };
    handler.data = [&](std::string_view piece) {
        if (!failed) return reader.feed(piece);
        // At most 4096 bytes are kept for the error message. Returning false at that size ends the
        // transfer, so the subtraction does not go below zero.
        failedBody.append(piece.substr(0, kSmallLimit - failedBody.size()));
        return failedBody.size() < kSmallLimit;
    };

    const Exchange ex = http_->perform(stop, std::move(req), handler);
    if (ex.error) return {{}, ex.error};
    if (failed)
        return {
            {},
            Error::httpStatus(ex.status, "chat " + ex.statusText + " " + trimSpace(failedBody))};

    // The reader's own error takes precedence over the exchange's; the reader is finished only
    // when there is neither.
    const Error readError = reader.error() ? reader.error() : ex.readError;
    if (!readError) reader.finish();
    ChatAnswer got{trimSpace(reader.answer()), reader.citations()};
    // A stream that breaks off returns both the text received so far and the error, so a caller
    // must check the error even when there is an answer.
    if (readError) return {std::move(got), readError};
    if (got.Answer.empty()) return {{}, Error(ErrorKind::Decode, "chat returned no answer")};
    return {std::move(got), std::nullopt};
}

std::shared_ptr<const Client> NewClientWithTimeout(std::string_view base,
                                                   std::chrono::milliseconds timeout) {
    // The request paths begin with "/", so trailing slashes are dropped from the base to avoid
    // doubling them. A base that is blank or nothing but slashes becomes defaultBaseURL.
    std::string b = trimSpace(base);
    while (!b.empty() && b.back() == '/')
        b.pop_back();
    if (b.empty()) b = defaultBaseURL;
    return std::make_shared<const Client>(std::move(b), std::make_shared<HttpClient>(timeout));
}

std::shared_ptr<const Client> NewClient(std::string_view base) {
    return NewClientWithTimeout(base, kRequestTimeout);
}

} // namespace vellmore
