// The bounds of a cookie store, as browsers bound theirs: when a host holds more than
// kPerHost cookies, or the store more than kTotal, the cookies set longest ago go first.
// Free of libcurl: it works on the store's lines in the Netscape cookie-file format
// (domain, tail match, path, secure, expires, name, value; tab-separated), as libcurl lists
// and takes them. Not thread-safe: the store's owner calls it under the store's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vellmore {

class CookieLimits {
  public:
    static constexpr std::size_t kPerHost = 50;
    static constexpr std::size_t kTotal = 300;
    // libcurl takes at most this many cookies from one answer; the others are not noted.
    static constexpr std::size_t kPerAnswer = 50;

    // An answer set cookies of these names, in this order: they are now the newest.
    void noteSet(const std::vector<std::string>& names);

    // The lines to keep, in their order, when the stored cookies are over a bound;
    // std::nullopt when they are within both. A cookie whose name was never noted counts as
    // the oldest. Lines that are not cookie lines are neither counted nor kept.
    std::optional<std::vector<std::string>> overflow(const std::vector<std::string>& stored);

    // How many cookie names have a remembered order (bounded by twice kTotal after overflow()).
    std::size_t remembered() const { return lastSet_.size(); }

  private:
    // Cookie names by when an answer last set them.
    std::unordered_map<std::string, std::uint64_t> lastSet_;
    std::uint64_t setCount_ = 0;
};

} // namespace vellmore
