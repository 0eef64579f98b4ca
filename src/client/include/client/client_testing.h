// Hooks for the client's own tests and benchmarks; the program itself uses NewClient only.
#pragma once

#include "client/client.h"

#include <chrono>

namespace vellmore {

// The overall time-out of every request; NewClient uses it.
inline constexpr std::chrono::milliseconds kRequestTimeout{20'000};

// The User-Agent sent with every request.
extern const char* const kUserAgent;

// NewClient with another overall time-out, so that tests of the time-out run quickly.
std::shared_ptr<const Client> NewClientWithTimeout(std::string_view base,
                                                   std::chrono::milliseconds timeout);

} // namespace vellmore
