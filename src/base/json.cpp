// JSON reading with exact value texts, and the host's HTML-safe JSON writing.
#include "base/json.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "base/text.h"

namespace base::json {
namespace {

constexpr std::size_t kMaxDepth = 10000;

bool isWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipWs(std::string_view t, std::size_t i) {
  while (i < t.size() && isWs(t[i])) ++i;
  return i;
}

// Scans a string starting at the opening quote; returns the index after the
// closing quote, or npos when the string is malformed.
// Bytes that end a run of plain string text: the quote, the backslash and the
// control characters (which a string may not hold).
struct ByteTable {
  bool stops[256] = {};
  constexpr ByteTable(std::string_view extra, bool controls) {
    for (unsigned char c : extra) stops[c] = true;
    if (controls)
      for (int c = 0; c < 0x20; ++c) stops[c] = true;
  }
  bool operator[](char c) const { return stops[static_cast<unsigned char>(c)]; }
};
constexpr ByteTable kStringStops("\"\\", true);
// Inside strings while compacting: the quote, the backslash, and the first
// bytes of what is written as an escape (<, >, &, U+2028 and U+2029).
constexpr ByteTable kCompactStringStops("\"\\<>&\xE2", false);
// Outside strings while compacting: white space and the opening quote.
constexpr ByteTable kCompactOutsideStops(" \t\n\r\"", false);

std::size_t scanString(std::string_view t, std::size_t i) {
  ++i;
  while (i < t.size()) {
    while (i < t.size() && !kStringStops[t[i]]) ++i;
    if (i >= t.size()) break;
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == '"') return i + 1;
    if (c < 0x20) return std::string_view::npos;
    if (c == '\\') {
      if (i + 1 >= t.size()) return std::string_view::npos;
      char e = t[i + 1];
      if (e == 'u') {
        if (i + 6 > t.size()) return std::string_view::npos;
        for (std::size_t k = i + 2; k < i + 6; ++k)
          if (!std::isxdigit(static_cast<unsigned char>(t[k]))) return std::string_view::npos;
        i += 6;
        continue;
      }
      if (!std::strchr("\"\\/bfnrt", e) || e == 0) return std::string_view::npos;
      i += 2;
      continue;
    }
    ++i;
  }
  return std::string_view::npos;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t scanNumber(std::string_view t, std::size_t i) {
  std::size_t n = t.size();
  if (i < n && t[i] == '-') ++i;
  if (i >= n) return std::string_view::npos;
  if (t[i] == '0') {
    ++i;
  } else if (isDigit(t[i])) {
    while (i < n && isDigit(t[i])) ++i;
  } else {
    return std::string_view::npos;
  }
  if (i < n && t[i] == '.') {
    ++i;
    if (i >= n || !isDigit(t[i])) return std::string_view::npos;
    while (i < n && isDigit(t[i])) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (i >= n || !isDigit(t[i])) return std::string_view::npos;
    while (i < n && isDigit(t[i])) ++i;
  }
  return i;
}

const char* kReplacement = "\xEF\xBF\xBD";

std::uint32_t hex4(std::string_view t, std::size_t i) {
  std::uint32_t v = 0;
  std::from_chars(t.data() + i, t.data() + i + 4, v, 16);
  return v;
}

// Decodes a JSON string literal (with its quotes). Invalid UTF-8 and lone
// surrogates become U+FFFD.
std::string decodeString(std::string_view lit) {
  std::string out;
  out.reserve(lit.size());
  std::size_t i = 1, end = lit.size() - 1;
  while (i < end) {
    char c = lit[i];
    if (c == '\\') {
      char e = lit[i + 1];
      switch (e) {
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t cp = hex4(lit, i + 2);
          i += 6;
          if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 <= end && lit[i] == '\\' && lit[i + 1] == 'u') {
            std::uint32_t lo = hex4(lit, i + 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
              text::appendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00));
              i += 6;
              continue;
            }
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) {
            out += kReplacement;
          } else {
            text::appendUtf8(out, cp);
          }
          continue;
        }
        default:
          out += e;
          break;
      }
      i += 2;
      continue;
    }
    char32_t cp = 0;
    std::size_t len = text::utf8Sequence(lit.substr(i, end - i), cp);
    if (len == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(lit.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace

namespace {

constexpr std::uint32_t kUnrecorded = 0xFFFFFFFFu;

// One scanner for both uses: with Build the node table is filled (for values
// nested at most recordDepth deep), without it the text is only checked and
// the extent of the first value found.
template <bool Build>
std::expected<std::size_t, std::string> scan(std::string_view t, Doc::Nodes& nodes,
                                             std::size_t recordDepth) {
  if (t.size() >= 0xFFFFFFFFu) return std::unexpected("too large");
  struct Frame {
    std::uint32_t node;
    std::uint32_t last;
    bool object;
  };
  std::vector<Frame> stack;

  auto link = [&](std::uint32_t idx, bool isKey) {
    if (!Build || stack.empty() || stack.back().node == kUnrecorded) return;
    Frame& f = stack.back();
    if (f.last == 0) {
      nodes[f.node].child = idx;
    } else {
      nodes[f.last].next = idx;
    }
    f.last = idx;
    if (!isKey) nodes[f.node].count++;
  };
  auto add = [&](Type ty, std::size_t b, std::size_t e, bool isKey) -> std::uint32_t {
    if (!Build) return kUnrecorded;
    if (stack.size() > recordDepth) {
      // The deepest recorded containers still count their items.
      if (!isKey && stack.size() == recordDepth + 1) nodes[stack.back().node].count++;
      return kUnrecorded;
    }
    auto idx = static_cast<std::uint32_t>(nodes.size());
    nodes.push_back({ty, static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(e), 0, 0, 0});
    link(idx, isKey);
    return idx;
  };
  auto fail = [](const char* why) { return std::unexpected(std::string(why)); };

  std::size_t i = skipWs(t, 0);
  // A member's key and its colon, up to the value; the reason when malformed.
  auto memberKey = [&]() -> const char* {
    if (i >= t.size() || t[i] != '"') return "object key expected";
    std::size_t e = scanString(t, i);
    if (e == std::string_view::npos) return "bad string";
    add(Type::String, i, e, true);
    i = skipWs(t, e);
    if (i >= t.size() || t[i] != ':') return "colon expected";
    i = skipWs(t, i + 1);
    return nullptr;
  };
  bool needValue = true;
  for (;;) {
    if (needValue) {
      if (i >= t.size()) return fail("unexpected end");
      char c = t[i];
      if (c == '{' || c == '[') {
        if (stack.size() >= kMaxDepth) return fail("nested too deeply");
        auto idx = add(c == '{' ? Type::Object : Type::Array, i, i + 1, false);
        stack.push_back({idx, 0, c == '{'});
        i = skipWs(t, i + 1);
        if (i < t.size() && t[i] == (c == '{' ? '}' : ']')) {
          if (idx != kUnrecorded) nodes[idx].end = static_cast<std::uint32_t>(i + 1);
          stack.pop_back();
          ++i;
          needValue = false;
          continue;
        }
        if (c == '{') {
          if (const char* why = memberKey()) return fail(why);
        }
        continue;  // a value follows
      }
      std::size_t e;
      Type ty;
      if (c == '"') {
        e = scanString(t, i);
        ty = Type::String;
      } else if (c == '-' || isDigit(c)) {
        e = scanNumber(t, i);
        ty = Type::Number;
      } else if (t.substr(i, 4) == "true") {
        e = i + 4, ty = Type::True;
      } else if (t.substr(i, 5) == "false") {
        e = i + 5, ty = Type::False;
      } else if (t.substr(i, 4) == "null") {
        e = i + 4, ty = Type::Null;
      } else {
        return fail("value expected");
      }
      if (e == std::string_view::npos) return fail("malformed value");
      add(ty, i, e, false);
      i = e;
      needValue = false;
      continue;
    }
    // A value just ended.
    if (stack.empty()) return i;
    Frame& f = stack.back();
    bool isObject = f.object;
    i = skipWs(t, i);
    if (i >= t.size()) return fail("unexpected end");
    if (t[i] == ',') {
      i = skipWs(t, i + 1);
      if (isObject) {
        if (const char* why = memberKey()) return fail(why);
      }
      needValue = true;
      continue;
    }
    if (t[i] == (isObject ? '}' : ']')) {
      if (f.node != kUnrecorded) nodes[f.node].end = static_cast<std::uint32_t>(i + 1);
      stack.pop_back();
      ++i;
      continue;
    }
    return fail("separator expected");
  }
}

}  // namespace

std::expected<Doc, std::string> parseFirst(std::string_view text, std::size_t depth) {
  Doc d;
  d.text_ = text;
  auto r = scan<true>(text, d.nodes_, depth);
  if (!r) return std::unexpected(r.error());
  return d;
}

std::expected<std::string_view, std::string> firstValue(std::string_view text) {
  Doc::Nodes none;
  auto end = scan<false>(text, none, 0);
  if (!end) return std::unexpected(end.error());
  std::size_t begin = skipWs(text, 0);
  return text.substr(begin, *end - begin);
}

bool isValid(std::string_view text) {
  Doc::Nodes none;
  auto end = scan<false>(text, none, 0);
  return end && skipWs(text, *end) == text.size();
}

Type Value::type() const { return doc_->nodes_[index_].type; }

std::string_view Value::raw() const {
  const auto& n = doc_->nodes_[index_];
  return doc_->text_.substr(n.begin, n.end - n.begin);
}

std::string Value::str() const {
  if (type() != Type::String) return {};
  return decodeString(raw());
}

std::optional<double> Value::number() const {
  if (type() != Type::Number) return std::nullopt;
  auto r = raw();
  double v = 0;
  auto res = std::from_chars(r.data(), r.data() + r.size(), v);
  if (res.ec != std::errc()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> Value::integer() const {
  if (type() != Type::Number) return std::nullopt;
  auto r = raw();
  if (r.find_first_of(".eE") != std::string_view::npos) return std::nullopt;
  std::int64_t v = 0;
  auto res = std::from_chars(r.data(), r.data() + r.size(), v);
  if (res.ec != std::errc() || res.ptr != r.data() + r.size()) return std::nullopt;
  return v;
}

std::optional<Value> Value::member(std::string_view key) const {
  if (type() != Type::Object) return std::nullopt;
  std::optional<Value> exact, folded;
  const auto& nodes = doc_->nodes_;
  for (std::uint32_t k = nodes[index_].child; k != 0;) {
    std::uint32_t v = nodes[k].next;
    std::string name = Value(doc_, k).str();
    if (name == key) {
      exact = Value(doc_, v);
    } else if (text::asciiEqualFold(name, key)) {
      folded = Value(doc_, v);
    }
    k = nodes[v].next;
  }
  return exact ? exact : folded;
}

std::vector<Value> Value::items() const {
  std::vector<Value> out;
  const auto& nodes = doc_->nodes_;
  if (type() == Type::Array) {
    for (std::uint32_t k = nodes[index_].child; k != 0; k = nodes[k].next)
      out.push_back(Value(doc_, k));
  } else if (type() == Type::Object) {
    for (std::uint32_t k = nodes[index_].child; k != 0;) {
      std::uint32_t v = nodes[k].next;
      out.push_back(Value(doc_, v));
      k = nodes[v].next;
    }
  }
  return out;
}

std::vector<std::pair<std::string, Value>> Value::members() const {
  std::vector<std::pair<std::string, Value>> out;
  if (type() != Type::Object) return out;
  const auto& nodes = doc_->nodes_;
  for (std::uint32_t k = nodes[index_].child; k != 0;) {
    std::uint32_t v = nodes[k].next;
    out.emplace_back(Value(doc_, k).str(), Value(doc_, v));
    k = nodes[v].next;
  }
  return out;
}

std::size_t Value::size() const {
  auto t = type();
  return (t == Type::Array || t == Type::Object) ? doc_->nodes_[index_].count : 0;
}

namespace {

// Appends s[i..] escaping the HTML-sensitive characters; used inside strings.
inline bool appendHtmlSafeChar(std::string& out, std::string_view s, std::size_t& i) {
  char c = s[i];
  if (c == '<') {
    out += "\\u003c";
  } else if (c == '>') {
    out += "\\u003e";
  } else if (c == '&') {
    out += "\\u0026";
  } else {
    return text::escapeLineSeparator(out, s, i);
  }
  return true;
}

}  // namespace

std::string compact(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  bool inString = false;
  std::size_t i = 0, n = t.size();
  // Runs of bytes that pass unchanged are copied whole.
  while (i < n) {
    std::size_t start = i;
    if (!inString) {
      while (i < n && !kCompactOutsideStops[t[i]]) ++i;
      out.append(t, start, i - start);
      if (i >= n) break;
      if (t[i] == '"') {
        inString = true;
        out += '"';
      }
      ++i;
      continue;
    }
    while (i < n && !kCompactStringStops[t[i]]) ++i;
    out.append(t, start, i - start);
    if (i >= n) break;
    char c = t[i];
    if (c == '\\') {
      out.append(t, i, 2);
      i += 2;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
    } else if (!appendHtmlSafeChar(out, t, i)) {
      out += c;
    }
    ++i;
  }
  return out;
}

std::string htmlSafe(std::string_view t) {
  std::string out;
  out.reserve(t.size() + 16);
  for (std::size_t i = 0; i < t.size(); ++i)
    if (!appendHtmlSafeChar(out, t, i)) out += t[i];
  return out;
}

std::string dump(const nlohmann::json& value) {
  try {
    return htmlSafe(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } catch (...) {
    return "null";
  }
}

std::string quote(std::string_view s) { return dump(nlohmann::json(std::string(s))); }

}  // namespace base::json
