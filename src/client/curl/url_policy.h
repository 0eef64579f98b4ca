// Where a request may go: the check of a request URL before anything is sent, and the rules for
// following a redirect (http and https only, the method and body by the status, Basic
// credentials kept for the original host only). URLs are read with libcurl's URL parser, the
// one that the transfers use.
//
// The transport follows redirects itself rather than letting libcurl do it: libcurl keeps a
// custom Content-Type on the GET that follows a 301, 302 or 303.
#pragma once

#include "client/error.h"
#include "http.h"

#include <string>

namespace vellmore {

// The parts of a URL that decide where credentials may go. The host is in lower case; the port
// is the scheme's default when the URL names none.
struct UrlParts {
    bool ok = false; // the URL could be parsed
    std::string scheme, host, port, user, password;
};

UrlParts parseUrl(const std::string& url);

// Why a request URL cannot be used (an InvalidInput error), before anything is sent: it must be
// an absolute http or https URL with "//" and a host. libcurl alone would take "http:/h" and
// "http:///h" as "http://h", and a base of "http:" followed by "/api/..." as a host named "api".
Error unusableURL(const std::string& url, const UrlParts& parsed);

// Whether an answer of this status redirects when it has a Location (301, 302, 303, 307, 308).
bool isRedirect(long status);

// The Location of a redirect resolved against the URL that answered with it; "" when it cannot
// be parsed.
std::string resolveReference(const std::string& base, const std::string& location);

// The redirect target with the original credentials when it stays on the original host (same
// scheme, host and port) and without any credentials when it leaves it.
std::string withCredentialsFor(const std::string& target, const UrlParts& origin);

// Turns `request` into the one that follows its answer of `status` with `location`, in an
// exchange that began at `origin`: the resolved target with the credentials that may go there;
// after 301, 302 and 303 a GET without body or Content-Type (a GET or HEAD stays as it was),
// after 307 and 308 the same method and body. A Location that cannot be parsed or that leads
// elsewhere than http or https is a Transfer error, and `request` is left as it was.
Error followRedirect(HttpRequest& request, long status, const std::string& location,
                     const UrlParts& origin);

} // namespace vellmore
