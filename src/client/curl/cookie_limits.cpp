/*
 * Decides which cookies an overfull store gives up. Each name an answer sets is stamped with a
 * rising number; later the stored lines are parsed, counted per host and in total, and dropped
 * lowest stamp first until both bounds hold. Stamps are kept by name alone, so cookies of one name
 * on different hosts share a stamp.
 */
#include "curl/cookie_limits.h"

#include <algorithm>
#include <string_view>

namespace vellmore {

void CookieLimits::noteSet(const std::vector<std::string>& names) {
    // Counting starts at 1, which leaves 0 for names never noted; a name listed twice keeps its
    // later number.
    for (const std::string& name : names)
        lastSet_[name] = ++setCount_;
}

std::optional<std::vector<std::string>>
CookieLimits::overflow(const std::vector<std::string>& stored) {
    struct Cookie {
        const std::string* line;
        std::string host; // the domain without libcurl's "#HttpOnly_" mark or a leading "."
        std::string name;
        std::uint64_t order = 0;
        bool kept = true;
    };
    std::vector<Cookie> cookies;
    for (const std::string& line : stored) {
        std::string_view fields[6];
        std::size_t n = 0;
        std::string_view rest(line);
        // Cuts off six fields, each ended by a tab; what remains is the value, which may be empty.
        for (std::size_t tab; n < 6 && (tab = rest.find('\t')) != rest.npos; ++n) {
            fields[n] = rest.substr(0, tab);
            rest.remove_prefix(tab + 1);
        }
        if (n != 6) continue;
        std::string_view host = fields[0];
        // The mark stands before the dot, so it must go first: "#HttpOnly_.example.com" and
        // "example.com" count as one host.
        if (host.rfind("#HttpOnly_", 0) == 0) host.remove_prefix(10);
        if (!host.empty() && host.front() == '.') host.remove_prefix(1);
        Cookie c{&line, std::string(host), std::string(fields[5])};
        if (const auto it = lastSet_.find(c.name); it != lastSet_.end()) c.order = it->second;
        cookies.push_back(std::move(c));
    }

    std::unordered_map<std::string, std::size_t> perHost;
    for (const Cookie& c : cookies)
        ++perHost[c.host];
    std::size_t total = cookies.size();
    const bool over = total > kTotal || std::any_of(perHost.begin(), perHost.end(),
                                                    [](auto& h) { return h.second > kPerHost; });
    if (over) {
        std::vector<Cookie*> oldestFirst;
        for (Cookie& c : cookies)
            oldestFirst.push_back(&c);
        // Stable, so that cookies with equal stamps go in stored order.
        std::stable_sort(oldestFirst.begin(), oldestFirst.end(),
                         [](const Cookie* a, const Cookie* b) { return a->order < b->order; });
        for (Cookie* c : oldestFirst) {
            std::size_t& onHost = perHost[c->host];
            // With 52 cookies on one host and 290 in all, that host's two oldest go. With 301 in
            // all and no host over its bound, only the oldest goes.
            if (onHost <= kPerHost && total <= kTotal) continue;
            c->kept = false;
            --onHost;
            --total;
        }
    }
    // Names of cookies no longer stored are forgotten once there are many of them.
    if (lastSet_.size() > 2 * kTotal) {
        std::unordered_map<std::string, std::uint64_t> kept;
        for (const Cookie& c : cookies)
            if (const auto it = lastSet_.find(c.name); c.kept && it != lastSet_.end())
                kept.insert(*it);
        lastSet_ = std::move(kept);
    }
    // Returns only now, so that the names above are also pruned for a store within its bounds.
    if (!over) return std::nullopt;
    std::vector<std::string> keep;
    for (const Cookie& c : cookies)
        if (c.kept) keep.push_back(*c.line);
    return keep;
}

} // namespace vellmore
