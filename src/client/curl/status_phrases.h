// The standard reason phrases of HTTP status codes, for answers that carry none (HTTP/2 and
// HTTP/3, or an HTTP/1.x status line with the code alone).
#pragma once

#include <string_view>

namespace vellmore {

// "Not Found" for 404; "" for a code without a standard phrase.
std::string_view standardPhrase(long code);

} // namespace vellmore
