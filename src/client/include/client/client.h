// The server client: every request to the Vellmore server, the decoding of its answers and
// the texts of its errors. Free of Qt; usable and testable on its own.
//
// Every operation blocks the calling thread until its exchange with the server is over, so
// the user interface calls them from background tasks only. Each takes a std::stop_token
// first: a stop request ends a blocked call promptly (well within 100 ms) with an error.
// Any number of operations may run on one Client at once, from different threads.
//
// Errors are values (see error.h): a text that callers show unchanged, and a kind. A stop
// request gives Cancelled, the overall time-out TimedOut, a status of 400 or more HttpStatus,
// an answer that cannot be decoded Decode, an unusable base URL InvalidInput.
#pragma once

#include "client/error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellmore {

// The built-in server base URL (https, no "/" at the end).
inline constexpr std::string_view defaultBaseURL = "https://wire.vellmore.app";

// A value and an error side by side. Some operations return a partial value together with an
// error (StreamChat after a broken stream); the others leave the value empty on error.
template <class T> struct Result {
    T value{};
    Error error;

    bool ok() const { return !error.has_value(); }
};

// One wire release. Texts are UTF-8.
struct Story {
    std::int64_t ID = 0;
    std::string Title;
    std::string Label;
    std::string Summary;
    std::string Publisher;
    std::string When;
    std::string Body;

    bool operator==(const Story&) const = default;
};

// One company quote, every field a text as the server writes it.
struct Company {
    std::string Symbol;
    std::string Name;
    std::string Price;
    std::string Currency;
    std::string Change;
    std::string ChangePct;
    std::string PE;
    std::string MarketCap;
    std::string Revenue;

    bool operator==(const Company&) const = default;
};

// What the live TV programme plays now and next; either may be empty.
struct TVSchedule {
    std::string Now;
    std::string Next;
};

// One chat answer: the trimmed answer text and the citation lines ("1. label — title").
struct ChatAnswer {
    std::string Answer;
    std::vector<std::string> Citations;
};

// Receives each non-empty token of a chat stream, on the calling thread, in stream order.
using TokenFunc = std::function<void(const std::string& token)>;

class HttpClient;

// One server connection setting. Never changes once made; shared by its holders through
// std::shared_ptr<const Client> and alive until the last of them lets go.
class Client {
  public:
    // Use NewClient.
    Client(std::string base, std::shared_ptr<HttpClient> http);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The base URL as normalised by NewClient: trimmed, without "/" at the end. Every request
    // URL is Base followed by a path that begins with "/". May hold a password: show it to the
    // user through redactURL only.
    const std::string Base;

    // GET /api/home-feed?lang=..&market=..&n=.. and the "items" of the answer.
    Result<std::vector<vellmore::Story>> Feed(std::stop_token stop, std::string_view market,
                                              std::string_view lang, std::int64_t n) const;

    // GET /api/news/{id}; on failure answers with the fallback when it has the same id and a
    // non-empty Title.
    Result<vellmore::Story> Story(std::stop_token stop, std::int64_t id,
                                  const vellmore::Story& fallback) const;

    // GET /api/tv.
    Result<TVSchedule> TV(std::stop_token stop) const;

    // GET /api/company/{symbol}.
    Result<Company> Quote(std::stop_token stop, std::string_view symbol) const;

    // POST /api/react; the tally line "Up 1 · Neutral 0 · Down 2".
    Result<std::string> Vote(std::stop_token stop, std::int64_t id, std::string_view vote) const;

    // POST /brief/subscribe; a message for the user.
    Result<std::string> Subscribe(std::stop_token stop, std::string_view email) const;

    // POST /api/chat?lang=..; reads the answer as a server-sent-event stream, handing each
    // non-empty token to onToken (may be empty) as its line arrives.
    Result<ChatAnswer> StreamChat(std::stop_token stop, std::string_view question,
                                  std::string_view lang, const TokenFunc& onToken) const;

  private:
    std::shared_ptr<HttpClient> http_;
};

// Makes a Client for a base URL: trims white space, drops every trailing "/", falls back to
// defaultBaseURL when nothing is left. Each Client gets its own empty cookie store. Never fails;
// a text that is not a usable URL fails later, in each request.
std::shared_ptr<const Client> NewClient(std::string_view base);

// Holding back the HTTP machinery (libcurl and its TLS libraries, loaded by the first request).
// While it is held, a request that would load it waits, stoppable as ever, until it is released;
// requests keep their order and their own time-outs, which start once the machinery is in.
// The program holds it until its window has first been painted, so that loading it does not
// compete with the first paint. Not held unless holdTransport is called. Any thread.
void holdTransport();
void releaseTransport();

// The URL with any password replaced by "xxxxx" ("https://user:xxxxx@host"), for display.
std::string redactURL(std::string_view url);

// Removes white space in the Unicode sense (blanks, tabs, line breaks, no-break space and the
// other Unicode space characters) from both ends of a UTF-8 text.
std::string trimSpace(std::string_view text);

} // namespace vellmore
