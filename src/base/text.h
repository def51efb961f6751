// Small text tools shared by the host: UTF-8, ASCII case folding, URL escapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::text {

// The valid UTF-8 sequence at the start of `s` (shortest form, no surrogates,
// at most U+10FFFF): its length, with its code point in `cp`; 0 when not valid.
std::size_t utf8Sequence(std::string_view s, char32_t& cp);
// Code points of `s`; every byte that starts no valid sequence becomes U+FFFD.
std::vector<char32_t> decodeUtf8(std::string_view s);
void appendUtf8(std::string& out, char32_t cp);

// Equal when they differ only in the case of ASCII letters.
bool asciiEqualFold(std::string_view a, std::string_view b);

// At s[i], U+2028 or U+2029 (line and paragraph separator, which end a line in
// a script) appended as a JSON \u escape, i left on its last byte; false, with
// nothing appended, for anything else.
bool escapeLineSeparator(std::string& out, std::string_view s, std::size_t& i);

// The value of a hexadecimal digit, or -1 for any other character.
int hexValue(char c);
// True when s is one or more lowercase hexadecimal digits and nothing else (the form of our
// random names, tokens and secrets).
bool isLowerHex(std::string_view s);

// Resolves %XX escapes (and "+" as a blank when asked, as in query strings).
std::string percentDecode(std::string_view s, bool plusIsBlank);

// Standard Base64 with padding; nullopt on any character outside the alphabet
// or a wrong length or padding.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace base::text
