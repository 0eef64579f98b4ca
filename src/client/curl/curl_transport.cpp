// The HTTP transport on libcurl. It is built as a module of its own, which the client loads at
// run time (see http.cpp), so that libcurl and its libraries load off the program's start-up
// path.
//
// One exchange is a loop of transfers, one per request: each runs on a pooled easy handle
// driven by that handle's own multi handle, so that a stop request can wake the wait at once.
// Redirects are followed here, not by libcurl (see url_policy.h for why and how).
#include "http.h"

#include "curl/curl_handles.h"
#include "curl/hop.h"
#include "curl/share.h"
#include "curl/url_policy.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace vellmore {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Requests per exchange, the first one included.
constexpr int kMaxRequests = 10;
// Handles kept for reuse; calls beyond these at once make handles of their own.
constexpr std::size_t kPoolSize = 8;

void ensureCurl() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

// What a failed transfer's libcurl code says about the failure.
ErrorKind failureKind(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return ErrorKind::CouldNotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return ErrorKind::TimedOut;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return ErrorKind::InvalidInput;
    default:
        return ErrorKind::Transfer;
    }
}

Error cancelledError() {
    return Error(ErrorKind::Cancelled, "request cancelled");
}

} // namespace

class CurlTransport final : public HttpTransport {
  public:
    CurlTransport(milliseconds timeout, std::string userAgent);
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    Exchange perform(std::stop_token stop, HttpRequest request, BodyHandler& body) override;

  private:
    struct Handles;
    std::unique_ptr<Handles> acquire();
    void release(std::unique_ptr<Handles> h);

    Exchange run(const std::stop_token& stop, HttpRequest request, BodyHandler& body,
                 const UrlParts& origin, Clock::time_point deadline, Handles& h);
    CURLcode transfer(Handles& h, const HttpRequest& req, Hop& hop, milliseconds remaining,
                      std::string& finalURL);
    static CURLcode drive(Handles& h, Hop& hop);
    Error failureOf(const Hop& hop, CURLcode result) const;
    Error timedOutError() const;

    const milliseconds timeout_;
    const std::string userAgent_;
    Share share_; // outlives the handles, which are put on it
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Handles>> pool_;
};

// One multi handle (its connection cache lets calls reuse connections) and one easy handle
// with the settings that every request shares.
struct CurlTransport::Handles {
    MultiHandle multi{curl_multi_init()};
    EasyHandle easy{curl_easy_init()};

    Handles(Share& share, const std::string& userAgent) {
        CURL* e = easy.get();
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        share.attach(e);
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent.c_str());
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onData);
    }
};

CurlTransport::CurlTransport(milliseconds timeout, std::string userAgent)
    : timeout_(timeout), userAgent_(std::move(userAgent)) {}

CurlTransport::~CurlTransport() = default;

std::unique_ptr<CurlTransport::Handles> CurlTransport::acquire() {
    {
        const std::lock_guard lock(poolMutex_);
        if (!pool_.empty()) {
            auto h = std::move(pool_.back());
            pool_.pop_back();
            return h;
        }
    }
    return std::make_unique<Handles>(share_, userAgent_);
}

void CurlTransport::release(std::unique_ptr<Handles> h) {
    const std::lock_guard lock(poolMutex_);
    if (pool_.size() < kPoolSize) pool_.push_back(std::move(h));
}

Error CurlTransport::timedOutError() const {
    return Error(ErrorKind::TimedOut,
                 "request timed out after " + std::to_string(timeout_.count()) + " ms");
}

Exchange CurlTransport::perform(std::stop_token stop, HttpRequest req, BodyHandler& body) {
    const auto deadline = Clock::now() + timeout_;
    const UrlParts origin = parseUrl(req.url);
    if (Error bad = unusableURL(req.url, origin)) {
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
    // The callback reaches the multi handle through `h` in our own (sanitizer-instrumented) code,
    // so a callback that outlived its handles would be reported, not silently wake freed memory.
    const std::stop_callback wake(stop, [&h] { curl_multi_wakeup(h.multi.get()); });
    Exchange ex;
    for (int request = 1; request <= kMaxRequests; ++request) {
        if (stop.stop_requested()) {
            ex.error = cancelledError();
            ex.cancelled = true;
            return ex;
        }
        // Rounded up: libcurl must not end the exchange before the deadline.
        const auto remaining = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) {
            ex.error = timedOutError();
            return ex;
        }

        Hop hop(body, stop, deadline);
        const CURLcode result = transfer(h, req, hop, remaining, ex.finalURL);
        if (hop.thrown) std::rethrow_exception(hop.thrown);
        Error failure = failureOf(hop, result);
        ex.cancelled = hop.cancelled;

        if (hop.redirecting && !failure) {
            if (Error refused = followRedirect(req, hop.status, hop.location, origin)) {
                ex.error = std::move(refused);
                return ex;
            }
            continue;
        }
        // A failure after the head is in is one of reading the body.
        if (failure && hop.headCommitted)
            ex.readError = std::move(failure);
        else if (failure)
            ex.error = std::move(failure);
        if (hop.headCommitted) {
            ex.status = hop.status;
            ex.statusText = hop.statusText;
        } else if (!ex.error) {
            ex.error = Error(ErrorKind::Transfer, "no answer from the server");
        }
        return ex;
    }
    ex.error =
        Error(ErrorKind::Transfer, "stopped after " + std::to_string(kMaxRequests) + " redirects");
    return ex;
}

// One request on the easy handle, from setting it up to putting it back as it was.
CURLcode CurlTransport::transfer(Handles& h, const HttpRequest& req, Hop& hop,
                                 milliseconds remaining, std::string& finalURL) {
    CURL* easy = h.easy.get();
    const CurlList headers = headerLines(req);
    curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()) + 1);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, hop.errors);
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

    const CURLcode result = drive(h, hop);
    share_.boundCookies(hop.cookieNames);

    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    finalURL = effective ? effective : req.url;
    // The handle must not keep pointers to this request's buffers once it goes back to the
    // pool. (No curl_easy_reset: libcurl 7.88 leaks the cookie file list on reset.)
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    return result;
}

// Runs the easy handle on its multi handle until the transfer ends, the stop request comes or
// the deadline passes, whichever is first; the result is libcurl's when the transfer ended.
CURLcode CurlTransport::drive(Handles& h, Hop& hop) {
    CURL* easy = h.easy.get();
    CURLM* multi = h.multi.get();
    curl_multi_add_handle(multi, easy);
    for (;;) {
        int running = 0;
        curl_multi_perform(multi, &running);
        if (running == 0) break;
        if (hop.stop.stop_requested()) {
            hop.cancelled = true;
            break;
        }
        // The wait ends at the deadline at the latest, whatever libcurl's own timers say; a
        // stop request wakes it at once (see run).
        const auto untilDeadline =
            std::chrono::ceil<milliseconds>(hop.deadline - Clock::now()).count();
        curl_multi_poll(multi, nullptr, 0,
                        static_cast<int>(std::clamp<long long>(untilDeadline, 0, 1000)), nullptr);
        if (hop.stop.stop_requested()) {
            hop.cancelled = true;
            break;
        }
        if (Clock::now() >= hop.deadline) {
            hop.timedOut = true;
            break;
        }
    }
    CURLcode result = CURLE_OK;
    if (!hop.cancelled && !hop.timedOut) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
    }
    curl_multi_remove_handle(multi, easy);
    return result;
}

// The error that ends an exchange after this request, if any. Ending a transfer on purpose
// (a redirect, or a body handler that wants no more) is no failure.
Error CurlTransport::failureOf(const Hop& hop, CURLcode result) const {
    if (hop.cancelled) return cancelledError();
    if (hop.timedOut || result == CURLE_OPERATION_TIMEDOUT) return timedOutError();
    if (result == CURLE_OK || (hop.stoppedByUs && result == CURLE_WRITE_ERROR)) return std::nullopt;
    return Error(failureKind(result),
                 hop.errors[0] ? std::string(hop.errors) : std::string(curl_easy_strerror(result)));
}

} // namespace vellmore

extern "C" VELLMORE_TRANSPORT_EXPORT vellmore::HttpTransport*
vellmore_make_http_transport(long long timeoutMs, const char* userAgent) {
    vellmore::ensureCurl();
    return new vellmore::CurlTransport(std::chrono::milliseconds(timeoutMs), userAgent);
}
