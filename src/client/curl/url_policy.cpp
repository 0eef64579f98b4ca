/*
 * Decides which addresses may be requested and where a redirect leads, using libcurl's URL parser.
 * parseUrl yields the parts that unusableURL judges and that later serve as the origin for
 * redirects. followRedirect resolves the Location, settles the credentials, checks the scheme and
 * only then changes the request. No state is kept between calls; each parse has its own URL
 * handle.
 */
#include "curl/url_policy.h"

#include "curl/curl_handles.h"
#include "curl/header_lines.h"

#include <algorithm>
#include <cctype>

namespace vellmore {

namespace {

std::string lowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A part that is absent and one that cannot be read both come back empty. The text is allocated by
// libcurl, so it is copied out while the owner still holds it.
std::string urlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* v = nullptr;
    const bool got = curl_url_get(u, part, &v, flags) == CURLUE_OK;
    const CurlText owned(v);
    return got && v ? std::string(v) : std::string();
}

} // namespace

UrlParts parseUrl(const std::string& url) {
    UrlParts p;
    const UrlHandle u(curl_url());
    if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        p.ok = true;
        p.scheme = urlPart(u.get(), CURLUPART_SCHEME);
        p.host = lowerCase(urlPart(u.get(), CURLUPART_HOST));
        p.port = urlPart(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
        p.user = urlPart(u.get(), CURLUPART_USER);
        p.password = urlPart(u.get(), CURLUPART_PASSWORD);
    }
    return p;
}

Error unusableURL(const std::string& url, const UrlParts& parsed) {
    const auto invalid = [](std::string text) {
        return Error(ErrorKind::InvalidInput, std::move(text));
    };
    const std::size_t colon = url.find(':');
    const std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    // The prefix test alone would also accept "https" or "httpx", so the length is pinned as well.
    const bool http = startsWithNoCase(scheme, "http") && scheme.size() == 4;
    const bool https = startsWithNoCase(scheme, "https") && scheme.size() == 5;
    if (!parsed.ok || colon == std::string::npos)
        return invalid("invalid URL: cannot parse the server address");
    if (!http && !https)
        return invalid("unsupported protocol \"" + scheme +
                       "\": the server address must be http or https");
    const std::string_view rest = std::string_view(url).substr(colon + 1);
    if (rest.substr(0, 2) != "//" || rest.substr(0, 3) == "///")
        return invalid("invalid URL: the server address must begin with " + scheme + "://");
    std::string_view authority = rest.substr(2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.empty() || authority.front() == ':' || parsed.host.empty())
        return invalid("invalid URL: the server address has no host");
    return std::nullopt;
}

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string resolveReference(const std::string& base, const std::string& location) {
    const UrlHandle u(curl_url());
    if (!location.empty() && curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u.get(), CURLUPART_URL, location.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) == CURLUE_OK)
        return urlPart(u.get(), CURLUPART_URL);
    return {};
}

std::string withCredentialsFor(const std::string& target, const UrlParts& origin) {
    const UrlHandle u(curl_url());
    if (curl_url_set(u.get(), CURLUPART_URL, target.c_str(), 0) != CURLUE_OK) return target;
    // Host, port and scheme must all agree, so a step from https to http on the same host counts
    // as a different origin.
    const bool sameHost = lowerCase(urlPart(u.get(), CURLUPART_HOST)) == origin.host &&
                          urlPart(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT) == origin.port &&
                          urlPart(u.get(), CURLUPART_SCHEME) == origin.scheme;
    if (sameHost && !origin.user.empty()) {
        curl_url_set(u.get(), CURLUPART_USER, origin.user.c_str(), 0);
        curl_url_set(u.get(), CURLUPART_PASSWORD,
                     origin.password.empty() ? nullptr : origin.password.c_str(), 0);
    } else if (!sameHost) {
        // A null part clears it, so a different origin gets neither the user nor the password,
        // even if the Location itself carried them.
        curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
        curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
    }
    return urlPart(u.get(), CURLUPART_URL);
}

Error followRedirect(HttpRequest& request, long status, const std::string& location,
                     const UrlParts& origin) {
    const std::string next = resolveReference(request.url, location);
    if (next.empty())
        return Error(ErrorKind::Transfer, "redirect with a Location that cannot be parsed");
    const std::string nextURL = withCredentialsFor(next, origin);
    const UrlParts target = parseUrl(nextURL);
    if (!target.ok || (target.scheme != "http" && target.scheme != "https"))
        return Error(ErrorKind::Transfer, "redirect to an unsupported scheme refused");
    // A POST answered with 301, 302 or 303 goes on as a GET without body or content type; 307 and
    // 308 repeat the method and body unchanged. Every refusal lies above this point, so an error
    // leaves the request as it was.
    if (status != 307 && status != 308 && request.method != "GET" && request.method != "HEAD") {
        request.method = "GET";
        request.body.clear();
        request.contentType.clear();
    }
    request.url = nextURL;
    return std::nullopt;
}

} // namespace vellmore
