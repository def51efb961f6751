// PDF syntax: the tokens of PDF text, the end of a value, and a dictionary's entries.
#include "pdf/syntax.h"

#include <algorithm>
#include <charconv>

#include "base/text.h"

namespace pdf {

// Skips white space and comments, then lets the first character decide the token's kind. Tokens
// carry only offsets into the text, end exclusive. The true end gives a kEnd that begins at the
// text's size, while text that forms no token gives a kEnd that begins where the trouble is;
// compactValue tells the two apart that way.
Token Lexer::next() {
  while (i_ < s_.size()) {
    if (isSpace(s_[i_])) {
      ++i_;
    } else if (s_[i_] == '%') {
      while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r') ++i_;
    } else {
      break;
    }
  }
  const size_t b = i_;
  if (i_ >= s_.size()) return {Token::kEnd, b, b};
  const char c = s_[i_];
  if (c == '/') {
    ++i_;
    while (i_ < s_.size() && isRegular(s_[i_])) ++i_;
    return {Token::kName, b, i_};
  }
  if (c == '(') return literal(b);
  if (c == '<') {
    // The double bracket has to be tried first, or "<<" would be read as the start of a hex
    // string.
    if (i_ + 1 < s_.size() && s_[i_ + 1] == '<') {
      i_ += 2;
      return {Token::kDictOpen, b, i_};
    }
    // Only the closing bracket is looked for here; what stands between is checked when hexBytes
    // decodes it.
    const size_t close = s_.find('>', i_);
    if (close == std::string_view::npos) return fail(b);
    i_ = close + 1;
    return {Token::kHex, b, i_};
  }
  if (c == '>') {
    if (i_ + 1 < s_.size() && s_[i_ + 1] == '>') {
      i_ += 2;
      return {Token::kDictClose, b, i_};
    }
    return fail(b);
  }
  if (c == '[' || c == ']') {
    ++i_;
    return {c == '[' ? Token::kArrayOpen : Token::kArrayClose, b, i_};
  }
  if (!isRegular(c)) return fail(b);
  while (i_ < s_.size() && isRegular(s_[i_])) ++i_;
  return {Token::kWord, b, i_};
}

// Entered with i_ on the opening parenthesis, so the first step raises depth to 1. Balanced inner
// pairs belong to the string: "(a(b)c)" is one token.
Token Lexer::literal(size_t b) {
  int depth = 0;
  for (; i_ < s_.size(); ++i_) {
    // Steps over the escaped character too, so that "\)" does not close the string.
    if (s_[i_] == '\\') {
      ++i_;
    } else if (s_[i_] == '(') {
      ++depth;
    } else if (s_[i_] == ')' && --depth == 0) {
      ++i_;
      return {Token::kString, b, i_};
    }
  }
  return fail(b);
}

Token Lexer::fail(size_t b) {
  // Moving to the end makes every later call return kEnd as well, so a caller cannot read on past
  // the damage.
  i_ = s_.size();
  return {Token::kEnd, b, b};
}

// The whole text must be one number that fits: "", "12.5", "+3" and an overflowing value all give
// nothing.
std::optional<long long> integer(std::string_view t) {
  long long v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

// Expects lex just past t, the value's first token, and on success leaves it just past the whole
// value. An array or dictionary is followed to the bracket that brings depth back to 0.
std::optional<size_t> valueEnd(std::string_view s, Lexer& lex, Token t) {
  if (t.kind == Token::kDictOpen || t.kind == Token::kArrayOpen) {
    int depth = 1;
    while (depth > 0) {
      Token u = lex.next();
      if (u.kind == Token::kEnd) return std::nullopt;
      if (u.kind == Token::kDictOpen || u.kind == Token::kArrayOpen) ++depth;
      if (u.kind == Token::kDictClose || u.kind == Token::kArrayClose) --depth;
      if (depth == 0) return u.end;
    }
  }
  if (t.kind == Token::kEnd || t.kind == Token::kDictClose || t.kind == Token::kArrayClose)
    return std::nullopt;
  if (t.kind == Token::kWord && integer(spanOf(s, t.begin, t.end))) {
    // A number, or the first of the three tokens of a reference.
    Lexer ahead = lex;
    // Read on a copy, because in "[12 0 5]" the tokens after 12 are values of their own; lex moves
    // on only when the third token is "R".
    Token g = ahead.next(), r = ahead.next();
    if (g.kind == Token::kWord && integer(spanOf(s, g.begin, g.end)) && r.kind == Token::kWord &&
        spanOf(s, r.begin, r.end) == "R") {
      lex = ahead;
      return r.end;
    }
  }
  return t.end;
}

// Keys are kept without their slash, values as offsets into dict: "<</A 1/B 2 0 R>>" gives A at 5
// to 6 and B at 9 to 14. The entries are therefore of use only with that same text.
std::optional<std::vector<Entry>> entriesOf(std::string_view dict) {
  Lexer lex(dict, 0);
  if (lex.next().kind != Token::kDictOpen) return std::nullopt;
  std::vector<Entry> out;
  for (;;) {
    Token k = lex.next();
    if (k.kind == Token::kDictClose)
      return lex.next().kind == Token::kEnd ? std::optional(out) : std::nullopt;
    if (k.kind != Token::kName) return std::nullopt;
    Token v = lex.next();
    auto end = valueEnd(dict, lex, v);
    if (!end) return std::nullopt;
    out.push_back({std::string(spanOf(dict, k.begin + 1, k.end)), v.begin, *end});
  }
}

// Of a repeated key the first entry is found. The pointer leads into the vector and lasts only as
// long as the vector stays unchanged.
const Entry* find(const std::vector<Entry>& entries, std::string_view key) {
  for (const auto& e : entries)
    if (e.key == key) return &e;
  return nullptr;
}

std::string replaced(std::string_view dict,
                     std::vector<std::pair<const Entry*, std::string>> subs) {
  // The text is copied once from left to right, so the replacements must come in the order of
  // their places, whatever order the caller gave. The entries must be distinct and stem from this
  // same dict.
  std::sort(subs.begin(), subs.end(),
            [](const auto& a, const auto& b) { return a.first->begin < b.first->begin; });
  std::string out;
  size_t at = 0;
  for (const auto& [e, text] : subs) {
    out.append(dict.substr(at, e->begin - at));
    out.append(text);
    at = e->end;
  }
  out.append(dict.substr(at));
  return out;
}

namespace {

std::optional<std::string> hexBytes(std::string_view t) {
  std::string out;
  // Holds the first digit of a pair, or -1 between pairs; white space may split a pair. "<41 4>"
  // gives the bytes 0x41 and 0x40.
  int high = -1;
  for (char c : t.substr(1, t.size() - 2)) {
    if (isSpace(c)) continue;
    const int d = base::text::hexValue(c);
    if (d < 0) return std::nullopt;
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<char>(high * 16 + d));
      high = -1;
    }
  }
  // An odd last digit stands as if followed by 0.
  if (high >= 0) out.push_back(static_cast<char>(high * 16));
  return out;
}

std::string literalBytes(std::string_view t) {
  std::string out;
  const std::string_view s = t.substr(1, t.size() - 2);
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r') {
      // An end of line in the string stands for one line feed.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out.push_back('\n');
      continue;
    }
    // A backslash with nothing after it is dropped.
    if (c != '\\' || i + 1 == s.size()) {
      if (c != '\\') out.push_back(c);
      continue;
    }
    // The escapes that name a character, each followed by the character it names.
    static constexpr std::string_view kNamed = "n\nr\rt\tb\bf\f";
    const char e = s[++i];
    const size_t named = kNamed.find(e);
    // Letters stand at even places in kNamed and their characters at odd ones. Without the parity
    // test a backslash before a real line feed, found at place 1, would yield "r" instead of
    // joining the lines.
    if (named != std::string_view::npos && named % 2 == 0) {
      out.push_back(kNamed[named + 1]);
    } else if (e == '\r' || e == '\n') {
      // A backslash before an end of line joins the lines.
      if (e == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (e >= '0' && e <= '7') {
      int v = e - '0';
      // Takes at most two more octal digits: "\101" is 65, and in "\0534" the 4 is a character of
      // its own.
      for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k)
        v = v * 8 + (s[++i] - '0');
      // Three digits can exceed a byte; "\777" is 511 and keeps its low eight bits, 255.
      out.push_back(static_cast<char>(v & 0xFF));
    } else {
      out.push_back(e);  // \( \) \\ and an unknown escape: the character itself
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> stringBytes(std::string_view token) {
  if (token.size() >= 2 && token.front() == '<' && token.back() == '>') return hexBytes(token);
  if (token.size() >= 2 && token.front() == '(' && token.back() == ')') return literalBytes(token);
  return std::nullopt;
}

// Never longer than the hex form: no byte takes more than two characters.
std::string stringToken(std::string_view bytes) {
  std::string literal = "(";
  for (char c : bytes) {
    // Parentheses are escaped even when balanced, which spares counting them.
    if (c == '(' || c == ')' || c == '\\') {
      literal.push_back('\\');
      literal.push_back(c);
    } else if (c == '\r') {
      // A raw carriage return would be read back as a line feed by literalBytes, so it must be
      // escaped.
      literal += "\\r";
    } else if (c == '\n') {
      literal += "\\n";
    } else {
      literal.push_back(c);
    }
  }
  literal.push_back(')');
  return literal;
}

// Rewrites the value token by token, dropping comments and needless white space: "[ 1 0 R /A ]"
// becomes "[1 0 R/A]". Strings are single tokens, so the spaces inside them stay.
std::optional<std::string> compactValue(std::string_view value) {
  Lexer lex(value, 0);
  std::string out;
  out.reserve(value.size());
  for (Token t = lex.next();; t = lex.next()) {
    if (t.kind == Token::kEnd) {
      // A kEnd before the end of the text means a broken token; giving nothing keeps a cut-off
      // value from passing as a whole one.
      if (t.begin != value.size()) return std::nullopt;
      break;
    }
    const std::string_view text = spanOf(value, t.begin, t.end);
    // Two regular characters side by side would merge their tokens, "1 0" into "10"; elsewhere a
    // delimiter already parts them.
    if (!out.empty() && isRegular(out.back()) && isRegular(text.front())) out.push_back(' ');
    out.append(text);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace pdf
