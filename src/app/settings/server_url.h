// The Settings tab's server entry shows the base URL with its password hidden ("xxxxx"). When
// the user edits that text and saves, the hidden password must not become the real one.
#pragma once

#include <string>
#include <string_view>

namespace vellmore::app {

// The text to save for `typed` (the entry's text, as typed) while `current` is the base URL in
// use. When `typed` carries "xxxxx" as its password and names the same user, host and port as
// `current` (ports compared with the scheme's default filled in, hosts without regard to
// letter case), the result is `typed` trimmed, with `current`'s password in place of "xxxxx".
// Otherwise `typed` is returned unchanged.
std::string restoreHiddenPassword(std::string_view typed, std::string_view current);

} // namespace vellmore::app
