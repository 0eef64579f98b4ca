// The HTTP transport on libcurl. It is built as a module of its own, which the client loads at
// run time (see http.cpp), so that libcurl and its libraries load off the program's start-up
// path.
#include "client/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vellmore {

namespace {

const char* standardPhrase(long code) {
    switch (code) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non-Authoritative Information";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Request Entity Too Large";
    case 414:
        return "Request URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 418:
        return "I'm a teapot";
    case 422:
        return "Unprocessable Entity";
    case 425:
        return "Too Early";
    case 426:
        return "Upgrade Required";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    case 511:
        return "Network Authentication Required";
    default:
        return "";
    }
}

bool isRedirect(long code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The parts of a URL that decide where credentials may go.
struct UrlParts {
    bool ok = false;
    std::string scheme, host, port, user, password;
};

std::string urlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* v = nullptr;
    std::string out;
    if (curl_url_get(u, part, &v, flags) == CURLUE_OK && v) out = v;
    curl_free(v);
    return out;
}

UrlParts parseUrl(const std::string& url) {
    UrlParts p;
    CURLU* u = curl_url();
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        p.ok = true;
        p.scheme = urlPart(u, CURLUPART_SCHEME);
        p.host = urlPart(u, CURLUPART_HOST);
        p.port = urlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        p.user = urlPart(u, CURLUPART_USER);
        p.password = urlPart(u, CURLUPART_PASSWORD);
        std::transform(p.host.begin(), p.host.end(), p.host.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    curl_url_cleanup(u);
    return p;
}

// Why a request URL cannot be used, before anything is sent: it must be an absolute http or
// https URL with "//" and a host. libcurl alone would take "http:/h" and "http:///h" as "http://h",
// and a base of "http:" followed by "/api/..." as a host named "api".
Error unusableBase(const std::string& url, const UrlParts& parsed) {
    const std::size_t colon = url.find(':');
    const std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    const bool http = startsWithNoCase(scheme, "http") && scheme.size() == 4;
    const bool https = startsWithNoCase(scheme, "https") && scheme.size() == 5;
    if (!parsed.ok || colon == std::string::npos)
        return "invalid URL: cannot parse the server address";
    if (!http && !https)
        return "unsupported protocol \"" + scheme + "\": the server address must be http or https";
    const std::string_view rest = std::string_view(url).substr(colon + 1);
    if (rest.substr(0, 2) != "//" || rest.substr(0, 3) == "///")
        return "invalid URL: the server address must begin with " + scheme + "://";
    std::string_view authority = rest.substr(2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.empty() || authority.front() == ':' || parsed.host.empty())
        return "invalid URL: the server address has no host";
    return std::nullopt;
}

// The redirect target with the original credentials when it stays on the original host and
// without any credentials when it leaves it.
std::string withCredentialsFor(const std::string& target, const UrlParts& origin) {
    CURLU* u = curl_url();
    std::string out = target;
    if (curl_url_set(u, CURLUPART_URL, target.c_str(), 0) == CURLUE_OK) {
        std::string host = urlPart(u, CURLUPART_HOST);
        std::transform(host.begin(), host.end(), host.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const bool sameHost = host == origin.host &&
                              urlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT) == origin.port &&
                              urlPart(u, CURLUPART_SCHEME) == origin.scheme;
        if (sameHost && !origin.user.empty()) {
            curl_url_set(u, CURLUPART_USER, origin.user.c_str(), 0);
            curl_url_set(u, CURLUPART_PASSWORD,
                         origin.password.empty() ? nullptr : origin.password.c_str(), 0);
        } else if (!sameHost) {
            curl_url_set(u, CURLUPART_USER, nullptr, 0);
            curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
        }
        out = urlPart(u, CURLUPART_URL);
    }
    curl_url_cleanup(u);
    return out;
}

// The Location of a redirect resolved against the URL that answered with it; "" when it
// cannot be parsed.
std::string resolveReference(const std::string& base, const std::string& location) {
    CURLU* u = curl_url();
    std::string out;
    if (!location.empty() && curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) == CURLUE_OK)
        out = urlPart(u, CURLUPART_URL);
    curl_url_cleanup(u);
    return out;
}

struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensureCurl() {
    static CurlInit once;
}

using Clock = std::chrono::steady_clock;

// State of one request of an exchange, reached from libcurl's callbacks.
struct Hop {
    BodyHandler* body = nullptr;
    const std::stop_token* stop = nullptr;
    Clock::time_point deadline;
    bool cancelled = false; // a callback saw the stop request
    bool timedOut = false;  // a callback saw the overall time-out pass
    long status = 0;
    std::string statusText;
    bool http2 = false;
    bool hasLocation = false;
    std::string location;
    bool headCommitted = false;
    bool readBody = false;
    bool redirecting = false;
    bool stoppedByUs = false;
    std::vector<std::string> cookieNames; // of this answer's Set-Cookie lines, in order
    std::exception_ptr thrown;

    // libcurl delivers all that is buffered in one go, so while data keeps coming the stop
    // request and the time-out are checked here, on every piece, and not only between polls.
    bool mustEnd() {
        if (stop->stop_requested())
            cancelled = true;
        else if (Clock::now() >= deadline)
            timedOut = true;
        return cancelled || timedOut;
    }
};

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
    auto* hop = static_cast<Hop*>(user);
    const std::size_t len = size * n;
    if (hop->mustEnd()) return 0;
    std::string_view line(data, len);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer begins (after an interim 1xx one, for instance).
        hop->status = 0;
        hop->hasLocation = false;
        std::string_view rest = line;
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
            rest.remove_suffix(1);
        const std::size_t sp = rest.find(' ');
        hop->http2 = rest.rfind("HTTP/2", 0) == 0 || rest.rfind("HTTP/3", 0) == 0;
        if (sp != std::string_view::npos) {
            rest.remove_prefix(sp + 1);
            hop->statusText = std::string(rest);
            hop->status = std::strtol(hop->statusText.c_str(), nullptr, 10);
        }
        if (hop->http2 || hop->statusText.size() <= 3) {
            hop->statusText = std::to_string(hop->status) + " " + standardPhrase(hop->status);
        }
        return len;
    }
    if (startsWithNoCase(line, "set-cookie:")) {
        // libcurl itself takes at most 50 cookies from one answer.
        if (hop->cookieNames.size() < 50) {
            std::string_view v = line.substr(11);
            v = v.substr(0, v.find_first_of("=;\r\n"));
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
                v.remove_prefix(1);
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
                v.remove_suffix(1);
            hop->cookieNames.emplace_back(v);
        }
        return len;
    }
    if (startsWithNoCase(line, "location:")) {
        std::string_view v = line.substr(9);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
            v.remove_prefix(1);
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r' || v.back() == ' '))
            v.remove_suffix(1);
        hop->hasLocation = true;
        hop->location = std::string(v);
        return len;
    }
    if (line == "\r\n" || line == "\n") {
        if (hop->status < 200 && hop->status != 0) return len; // interim answer
        if (isRedirect(hop->status) && hop->hasLocation) {
            hop->redirecting = true;
            hop->stoppedByUs = true;
            return 0; // the body of a redirect is not needed
        }
        hop->headCommitted = true;
        try {
            hop->readBody = hop->body->head ? hop->body->head(hop->status) : true;
        } catch (...) {
            hop->thrown = std::current_exception();
            hop->readBody = false;
        }
        if (!hop->readBody) {
            hop->stoppedByUs = true;
            return 0;
        }
    }
    return len;
}

std::size_t onData(char* data, std::size_t size, std::size_t n, void* user) {
    auto* hop = static_cast<Hop*>(user);
    const std::size_t len = size * n;
    if (hop->mustEnd()) return 0;
    if (!hop->headCommitted || !hop->readBody) {
        hop->stoppedByUs = true;
        return 0;
    }
    // libcurl hands over up to 16 KiB at a time; the handler gets it in small slices so that a
    // stop or the time-out is seen soon even when the handler takes a while per slice.
    constexpr std::size_t kSlice = 512;
    try {
        for (std::size_t at = 0; hop->body->data && at < len; at += kSlice) {
            if (at > 0 && hop->mustEnd()) return 0;
            if (!hop->body->data(std::string_view(data + at, std::min(kSlice, len - at)))) {
                hop->stoppedByUs = true;
                return 0;
            }
        }
    } catch (...) {
        hop->thrown = std::current_exception();
        hop->stoppedByUs = true;
        return 0;
    }
    return len;
}

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    auto* locks = static_cast<std::recursive_mutex*>(user);
    locks[static_cast<int>(data) % 8].lock();
}

void unlockShare(CURL*, curl_lock_data data, void* user) {
    auto* locks = static_cast<std::recursive_mutex*>(user);
    locks[static_cast<int>(data) % 8].unlock();
}

} // namespace

class CurlTransport final : public HttpTransport {
  public:
    CurlTransport(std::chrono::milliseconds timeout, std::string userAgent);
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    Exchange perform(std::stop_token stop, HttpRequest request, BodyHandler& body) override;

  private:
    struct Handles;
    Exchange run(const std::stop_token& stop, HttpRequest request, BodyHandler& body,
                 const UrlParts& origin, Clock::time_point deadline, Handles& h);
    std::unique_ptr<Handles> acquire();
    void release(std::unique_ptr<Handles> h);

    const std::chrono::milliseconds timeout_;
    const std::string userAgent_;
    void* share_ = nullptr; // CURLSH*
    std::recursive_mutex shareLocks_[8];
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Handles>> pool_;

    // The cookie store is bounded as browsers bound theirs: when a host holds more than
    // kCookiesPerHost cookies, or the store more than kCookiesTotal, the cookies set longest ago
    // go first. lastSet_ orders cookie names by when an answer last set them; it is guarded by
    // the store's lock.
    void boundCookies(const std::vector<std::string>& setNames);
    static constexpr std::size_t kCookiesPerHost = 50;
    static constexpr std::size_t kCookiesTotal = 300;
    std::unordered_map<std::string, std::uint64_t> lastSet_;
    // An easy handle on the shared store that makes no requests: it reads and refills the
    // store. (One that has just received cookies may take no more until its next request.)
    void* jarEasy_ = nullptr; // CURL*
    std::uint64_t setCount_ = 0;
};

// One multi handle (its connection cache lets calls reuse connections) and one easy handle
// with the settings that every request shares.
struct CurlTransport::Handles {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    Handles(CURLSH* share, const std::string& userAgent)
        : multi(curl_multi_init()), easy(curl_easy_init()) {
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // cookie engine on, shared store
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onData);
    }
    ~Handles() {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
    }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
};

CurlTransport::CurlTransport(std::chrono::milliseconds timeout, std::string userAgent)
    : timeout_(timeout), userAgent_(std::move(userAgent)) {
    ensureCurl();
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockShare);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockShare);
    curl_share_setopt(share, CURLSHOPT_USERDATA, static_cast<void*>(shareLocks_));
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    share_ = share;
    jarEasy_ = curl_easy_init();
    curl_easy_setopt(static_cast<CURL*>(jarEasy_), CURLOPT_SHARE, share);
    curl_easy_setopt(static_cast<CURL*>(jarEasy_), CURLOPT_COOKIEFILE, "");
}

CurlTransport::~CurlTransport() {
    pool_.clear(); // easy handles let go of the share first
    curl_easy_cleanup(static_cast<CURL*>(jarEasy_));
    curl_share_cleanup(static_cast<CURLSH*>(share_));
}

std::unique_ptr<CurlTransport::Handles> CurlTransport::acquire() {
    {
        std::lock_guard lock(poolMutex_);
        if (!pool_.empty()) {
            auto h = std::move(pool_.back());
            pool_.pop_back();
            return h;
        }
    }
    return std::make_unique<Handles>(static_cast<CURLSH*>(share_), userAgent_);
}

void CurlTransport::release(std::unique_ptr<Handles> h) {
    std::lock_guard lock(poolMutex_);
    if (pool_.size() < 8) pool_.push_back(std::move(h));
}

void CurlTransport::boundCookies(const std::vector<std::string>& setNames) {
    if (setNames.empty()) return;
    CURL* jar = static_cast<CURL*>(jarEasy_);
    // Holding the store's own lock (it is recursive) makes reading, emptying and refilling the
    // store one step for every other transfer.
    std::lock_guard store(shareLocks_[CURL_LOCK_DATA_COOKIE % 8]);
    for (const std::string& name : setNames)
        lastSet_[name] = ++setCount_;

    struct Stored {
        std::string line; // Netscape cookie file format, as libcurl lists and takes it
        std::string host; // the domain without libcurl's "#HttpOnly_" mark or a leading "."
        std::string name;
        std::uint64_t order = 0;
        bool kept = true;
    };
    std::vector<Stored> stored;
    curl_slist* list = nullptr;
    curl_easy_getinfo(jar, CURLINFO_COOKIELIST, &list);
    for (const curl_slist* item = list; item != nullptr; item = item->next) {
        // domain, tail match, path, secure, expires, name, value
        std::vector<std::string_view> f;
        std::string_view rest(item->data);
        for (std::size_t tab; f.size() < 6 && (tab = rest.find('\t')) != rest.npos;) {
            f.push_back(rest.substr(0, tab));
            rest.remove_prefix(tab + 1);
        }
        if (f.size() != 6) continue;
        std::string_view host = f[0];
        if (host.rfind("#HttpOnly_", 0) == 0) host.remove_prefix(10);
        if (!host.empty() && host.front() == '.') host.remove_prefix(1);
        Stored c{item->data, std::string(host), std::string(f[5]), 0, true};
        const auto it = lastSet_.find(c.name);
        if (it != lastSet_.end()) c.order = it->second;
        stored.push_back(std::move(c));
    }
    curl_slist_free_all(list);

    std::unordered_map<std::string, std::size_t> perHost;
    for (const Stored& c : stored)
        ++perHost[c.host];
    std::size_t total = stored.size();
    if (total > kCookiesTotal || std::any_of(perHost.begin(), perHost.end(), [](const auto& h) {
            return h.second > kCookiesPerHost;
        })) {
        std::vector<Stored*> oldestFirst;
        for (Stored& c : stored)
            oldestFirst.push_back(&c);
        std::stable_sort(oldestFirst.begin(), oldestFirst.end(),
                         [](const Stored* a, const Stored* b) { return a->order < b->order; });
        for (Stored* c : oldestFirst) {
            std::size_t& onHost = perHost[c->host];
            if (onHost <= kCookiesPerHost && total <= kCookiesTotal) continue;
            c->kept = false;
            --onHost;
            --total;
        }
        curl_easy_setopt(jar, CURLOPT_COOKIELIST, "ALL");
        for (const Stored& c : stored)
            if (c.kept) curl_easy_setopt(jar, CURLOPT_COOKIELIST, c.line.c_str());
    }
    if (lastSet_.size() > 2 * kCookiesTotal) {
        std::unordered_map<std::string, std::uint64_t> kept;
        for (const Stored& c : stored)
            if (const auto it = lastSet_.find(c.name); c.kept && it != lastSet_.end())
                kept.insert(*it);
        lastSet_ = std::move(kept);
    }
}

Exchange CurlTransport::perform(std::stop_token stop, HttpRequest req, BodyHandler& body) {
    const auto deadline = Clock::now() + timeout_;
    const UrlParts origin = parseUrl(req.url);
    if (Error bad = unusableBase(req.url, origin)) {
        Exchange ex;
        ex.error = std::move(bad);
        return ex;
    }
    // The handles go back to the pool, which may destroy them, only once run() has returned:
    // by then its stop callback, which wakes the multi handle, is deregistered (and any call
    // of it running on another thread has finished).
    std::unique_ptr<Handles> h = acquire();
    struct GiveBack {
        CurlTransport* transport;
        std::unique_ptr<Handles>& handles;
        ~GiveBack() { transport->release(std::move(handles)); }
    } giveBack{this, h};
    return run(stop, std::move(req), body, origin, deadline, *h);
}

Exchange CurlTransport::run(const std::stop_token& stop, HttpRequest req, BodyHandler& body,
                            const UrlParts& origin, Clock::time_point deadline, Handles& h) {
    Exchange ex;
    CURL* easy = h.easy;
    CURLM* multi = h.multi;
    // The callback reaches the multi handle through `h` in our own (sanitizer-instrumented) code,
    // so a callback that outlived its handles would be reported, not silently wake freed memory.
    const std::stop_callback wake(stop, [&h] { curl_multi_wakeup(h.multi); });
    const std::string timedOut =
        "request timed out after " + std::to_string(timeout_.count()) + " ms";

    for (int request = 1; request <= 10; ++request) {
        if (stop.stop_requested()) {
            ex.error = "request cancelled";
            ex.cancelled = true;
            break;
        }
        // Rounded up: libcurl must not end the exchange before the deadline.
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) {
            ex.error = timedOut;
            break;
        }

        Hop hop;
        hop.body = &body;
        hop.stop = &stop;
        hop.deadline = deadline;
        char errbuf[CURL_ERROR_SIZE] = {0};
        curl_slist* headers = nullptr;
        for (const std::string& hd : req.headers)
            headers = curl_slist_append(headers, hd.c_str());
        if (!req.contentType.empty())
            headers = curl_slist_append(headers, ("Content-Type: " + req.contentType).c_str());
        headers = curl_slist_append(headers, "Expect:");
        if (std::none_of(req.headers.begin(), req.headers.end(),
                         [](const std::string& hd) { return startsWithNoCase(hd, "accept:"); }))
            headers = curl_slist_append(headers, "Accept:");

        curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()) + 1);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &hop);
        if (req.method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(req.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body.data());
        } else {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }

        CURLcode result = CURLE_OK;
        bool cancelled = false;
        curl_multi_add_handle(multi, easy);
        for (;;) {
            int running = 0;
            curl_multi_perform(multi, &running);
            if (running == 0) break;
            if (stop.stop_requested()) {
                cancelled = true;
                break;
            }
            // The wait ends at the deadline at the latest, whatever libcurl's own timers say.
            const auto untilDeadline =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            curl_multi_poll(multi, nullptr, 0,
                            static_cast<int>(std::clamp<long long>(untilDeadline, 0, 1000)),
                            nullptr);
            if (stop.stop_requested()) {
                cancelled = true;
                break;
            }
            if (Clock::now() >= deadline) {
                hop.timedOut = true;
                break;
            }
        }
        if (!cancelled && !hop.timedOut) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
        }
        curl_multi_remove_handle(multi, easy);
        curl_slist_free_all(headers);
        cancelled = cancelled || hop.cancelled;
        boundCookies(hop.cookieNames);

        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        ex.finalURL = effective ? effective : req.url;
        // The handle must not keep pointers to this iteration's buffers once it goes back to
        // the pool. (No curl_easy_reset: libcurl 7.88 leaks the cookie file list on reset.)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);

        if (hop.thrown) std::rethrow_exception(hop.thrown);

        std::string failure;
        ex.cancelled = cancelled;
        if (cancelled)
            failure = "request cancelled";
        else if (hop.timedOut || result == CURLE_OPERATION_TIMEDOUT)
            failure = timedOut;
        else if (result != CURLE_OK && !(hop.stoppedByUs && result == CURLE_WRITE_ERROR))
            failure = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(result));

        if (hop.redirecting && failure.empty()) {
            const std::string next = resolveReference(req.url, hop.location);
            if (next.empty()) {
                ex.error = "redirect with a Location that cannot be parsed";
                break;
            }
            const std::string nextURL = withCredentialsFor(next, origin);
            const UrlParts target = parseUrl(nextURL);
            if (!target.ok || (target.scheme != "http" && target.scheme != "https")) {
                ex.error = "redirect to an unsupported scheme refused";
                break;
            }
            if (hop.status != 307 && hop.status != 308 && req.method != "GET" &&
                req.method != "HEAD") {
                req.method = "GET";
                req.body.clear();
                req.contentType.clear();
            }
            req.url = nextURL;
            continue;
        }
        if (!failure.empty()) {
            if (hop.headCommitted)
                ex.readError = failure;
            else
                ex.error = failure;
        }
        if (hop.headCommitted) {
            ex.status = hop.status;
            ex.statusText = hop.statusText;
        } else if (!ex.error) {
            ex.error = "no answer from the server";
        }
        return ex;
    }
    if (!ex.error) ex.error = "stopped after 10 redirects";
    return ex;
}

} // namespace vellmore

extern "C" VELLMORE_TRANSPORT_EXPORT vellmore::HttpTransport*
vellmore_make_http_transport(long long timeoutMs, const char* userAgent) {
    return new vellmore::CurlTransport(std::chrono::milliseconds(timeoutMs), userAgent);
}
