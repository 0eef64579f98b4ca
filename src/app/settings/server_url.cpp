/*
 * Puts the real password back into a server URL that was shown with "xxxxx" in its place.
 * authorityOf splits both the typed and the current URL, and the password is filled in only when
 * user, host and port agree, so it does not travel to another server. The split parts are partly
 * views into the text they came from, which must therefore outlive them.
 */
#include "settings/server_url.h"

#include "client/client.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace vellmore::app {

namespace {

constexpr std::string_view hiddenPassword = "xxxxx";

std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values, hence the unsigned char for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The parts of an absolute URL's authority that matter here, with the password's place in the
// text so that it can be replaced.
struct Authority {
    std::string scheme; // lower case
    std::string_view user;
    std::string_view password;
    std::size_t passwordAt = 0;
    std::string host; // lower case, IPv6 brackets kept
    std::string port; // explicit, or the scheme's default; empty when unknown
};

std::optional<Authority> authorityOf(std::string_view url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
    const std::size_t start = schemeEnd + 3;
    std::size_t end = url.find_first_of("/?#", start);
    if (end == std::string_view::npos) end = url.size();
    const std::string_view authority = url.substr(start, end - start);
    // The last "@" ends the user info, so a password that itself holds an "@" stays whole.
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view userInfo = authority.substr(0, at);
    const std::size_t colon = userInfo.find(':');
    if (colon == std::string_view::npos) return std::nullopt;

    Authority a;
    a.scheme = lower(url.substr(0, schemeEnd));
    a.user = userInfo.substr(0, colon);
    a.password = userInfo.substr(colon + 1);
    a.passwordAt = start + colon + 1;
    const std::string_view hostPort = authority.substr(at + 1);
    // The port follows the last ":" that is not inside an IPv6 literal's brackets.
    const std::size_t bracket = hostPort.rfind(']');
    // In "[::1]" the last colon lies inside the brackets and is no port mark; in "[::1]:8080" it
    // lies after them.
    std::size_t portColon = hostPort.rfind(':');
    if (bracket != std::string_view::npos && portColon != std::string_view::npos &&
        portColon < bracket)
        portColon = std::string_view::npos;
    a.host = lower(hostPort.substr(0, portColon));
    if (portColon != std::string_view::npos && portColon + 1 < hostPort.size()) {
        std::string_view port = hostPort.substr(portColon + 1);
        // Leading zeros go so that "0443" equals "443"; the last digit stays, so "000" becomes
        // "0".
        while (port.size() > 1 && port.front() == '0')
            port.remove_prefix(1);
        a.port = std::string(port);
    } else if (a.scheme == "http") {
        a.port = "80";
    } else if (a.scheme == "https") {
        a.port = "443";
    }
    return a;
}

} // namespace

std::string restoreHiddenPassword(std::string_view typed, std::string_view current) {
    const std::string trimmed = trimSpace(typed);
    const auto shown = authorityOf(trimmed);
    if (!shown || shown->password != hiddenPassword) return std::string(typed);
    const auto real = authorityOf(current);
    // An empty port means a scheme without a known default; nothing can be compared then, so the
    // text stays as typed.
    if (!real || real->user != shown->user || real->host != shown->host || real->port.empty() ||
        real->port != shown->port)
        return std::string(typed);
    std::string out = trimmed;
    out.replace(shown->passwordAt, hiddenPassword.size(), real->password);
    return out;
}

} // namespace vellmore::app
