// Text helpers of the server client: URL and form escaping, the compact JSON writer for
// request bodies, UTF-8 repair and the case folding used to match JSON keys.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellmore::text {

// Query-component escaping: ASCII letters, digits and "-_.~" stay, a blank becomes "+",
// every other byte becomes "%XX" (upper-case hex).
std::string queryEscape(std::string_view s);

// Path-segment escaping: like queryEscape but "$&+:=@" also stay and a blank becomes "%20".
std::string pathEscape(std::string_view s);

// Form encoding: pairs sorted by key (byte order), "key=value" joined by "&", both sides
// query-escaped.
std::string formEncode(std::vector<std::pair<std::string, std::string>> params);

// A JSON string literal (quotes included) for a UTF-8 text: short escapes for \b \f \n \r \t,
// \u00xx for other control bytes, \u003c \u003e \u0026 for "<" ">" "&", \u2028 and \u2029,
// and \ufffd for each byte that is not valid UTF-8.
std::string jsonQuote(std::string_view s);

// Decodes the UTF-8 sequence at s[i] into `len` bytes; an invalid byte gives kInvalidRune
// with len 1.
inline constexpr char32_t kInvalidRune = 0xFFFFFFFF;
char32_t decodeRune(std::string_view s, std::size_t i, std::size_t& len);

// Unicode simple case folding of a UTF-8 text (ASCII, Latin-1, Latin Extended, Greek,
// Cyrillic and the few letters that fold into these ranges). Invalid bytes are kept.
std::string foldCase(std::string_view s);

} // namespace vellmore::text
