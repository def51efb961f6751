// PDF syntax: the tokens of PDF text, the end of a value, and a dictionary's entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// The class of each byte: white space, a delimiter, or a regular character.
struct CharClasses {
  unsigned char of[256] = {};
  constexpr CharClasses() {
    for (unsigned char c : {' ', '\n', '\r', '\t', '\f', '\0'}) of[c] = 1;
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) of[c] = 2;
  }
};
inline constexpr CharClasses kCharClasses;
inline bool isSpace(char c) { return kCharClasses.of[static_cast<unsigned char>(c)] == 1; }
inline bool isDelimiter(char c) { return kCharClasses.of[static_cast<unsigned char>(c)] == 2; }
inline bool isRegular(char c) { return kCharClasses.of[static_cast<unsigned char>(c)] == 0; }

// One lexical token of PDF syntax, as a span of the text.
struct Token {
  enum Kind { kEnd, kName, kString, kHex, kDictOpen, kDictClose, kArrayOpen, kArrayClose, kWord };
  Kind kind;
  size_t begin, end;
};

// Reads tokens from text, skipping white space and comments; kEnd at the end or on text
// that is not PDF syntax (an unclosed string, a brace).
class Lexer {
 public:
  Lexer(std::string_view text, size_t at) : s_(text), i_(at) {}
  size_t at() const { return i_; }
  Token next();

 private:
  Token literal(size_t b);
  Token fail(size_t b);

  std::string_view s_;
  size_t i_;
};

inline std::string_view spanOf(std::string_view s, size_t b, size_t e) {
  return s.substr(b, e - b);
}

std::optional<long long> integer(std::string_view t);

// The end of the value that starts with token t (a whole dictionary or array, or an
// indirect reference "n g R"), or nothing when the text breaks off.
std::optional<size_t> valueEnd(std::string_view s, Lexer& lex, Token t);

// The entries of the dictionary whose text is dict ("<<" to ">>"): each key's name
// without its slash, and the span of its value within dict.
struct Entry {
  std::string key;
  size_t begin, end;
};
std::optional<std::vector<Entry>> entriesOf(std::string_view dict);
const Entry* find(const std::vector<Entry>& entries, std::string_view key);
// The text of an entry's value within dict.
inline std::string_view valueOf(std::string_view dict, const Entry& e) {
  return spanOf(dict, e.begin, e.end);
}
// The dictionary's text with the values of the given entries replaced by the texts.
std::string replaced(std::string_view dict, std::vector<std::pair<const Entry*, std::string>> subs);

// The bytes a literal "(...)" or hex "<...>" string stands for; nothing for other text.
std::optional<std::string> stringBytes(std::string_view token);
// Bytes as a literal string, escaped only where it must be.
std::string stringToken(std::string_view bytes);

// The value's text with white space only where two tokens would otherwise run together;
// strings stay as written. Nothing for text that is not one whole value.
std::optional<std::string> compactValue(std::string_view value);

}  // namespace pdf
