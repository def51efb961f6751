// PDF content streams: the operations of a page's drawing, read and written again smaller.
#include "pdf/content.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "pdf/syntax.h"

namespace pdf {

namespace {

// One operation: its operands (whole arrays and dictionaries as one) and its operator.
struct Operand {
  Token::Kind kind;
  std::string_view text;
};
struct Operation {
  std::span<const Operand> operands;
  std::string_view op;
};
// The operations of a stream; their operands stand in one list of all.
struct Operations {
  std::vector<Operand> operands;
  std::vector<Operation> ops;
};

bool isOperand(std::string_view word) {
  if (word == "true" || word == "false" || word == "null") return true;
  const char c = word.front();
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

std::optional<Operations> operationsOf(std::string_view s) {
  Operations out;
  out.operands.reserve(s.size() / 4);
  out.ops.reserve(s.size() / 12);
  std::vector<std::pair<size_t, size_t>> spans;  // each operation's operands, by index
  spans.reserve(s.size() / 12);
  size_t first = 0;
  Lexer lex(s, 0);
  for (;;) {
    Token t = lex.next();
    if (t.kind == Token::kEnd) {
      if (t.begin != s.size() || first != out.operands.size()) return std::nullopt;
      break;
    }
    const std::string_view text = spanOf(s, t.begin, t.end);
    if (t.kind == Token::kWord && !isOperand(text)) {
      // Inline pictures carry raw bytes this reader does not step over.
      if (text == "BI" || text == "ID" || text == "EI") return std::nullopt;
      out.ops.push_back({{}, text});
      spans.emplace_back(first, out.operands.size() - first);
      first = out.operands.size();
      continue;
    }
    if (t.kind == Token::kDictOpen || t.kind == Token::kArrayOpen) {
      auto end = valueEnd(s, lex, t);
      if (!end) return std::nullopt;
      out.operands.push_back({t.kind, spanOf(s, t.begin, *end)});
      continue;
    }
    if (t.kind == Token::kDictClose || t.kind == Token::kArrayClose) return std::nullopt;
    out.operands.push_back({t.kind, text});
  }
  for (size_t k = 0; k < out.ops.size(); ++k)
    out.ops[k].operands =
        std::span<const Operand>(out.operands).subspan(spans[k].first, spans[k].second);
  return out;
}

bool isString(const Operand& o) { return o.kind == Token::kString || o.kind == Token::kHex; }

// The resource name of the current font through the operations, kept and restored with
// the graphics state (q and Q) as a reader keeps it.
class FontState {
 public:
  const std::string& font() const { return stack_.back(); }
  void apply(const Operation& o) {
    if (o.op == "q") {
      stack_.push_back(stack_.back());
    } else if (o.op == "Q") {
      if (stack_.size() > 1) stack_.pop_back();
    } else if (o.op == "Tf" && !o.operands.empty() && o.operands[0].kind == Token::kName) {
      stack_.back() = std::string(o.operands[0].text.substr(1));
    }
  }

 private:
  std::vector<std::string> stack_{""};
};

bool showsText(std::string_view op) { return op == "Tj" || op == "TJ" || op == "'" || op == "\""; }

// Each string of a showing operation (the strings of a TJ array one by one); false when
// one is not a readable string.
template <typename F>
bool eachString(const Operation& o, F&& f) {
  if (o.operands.empty()) return false;
  const Operand& last = o.operands.back();
  if (o.op != "TJ") {
    auto bytes = isString(last) ? stringBytes(last.text) : std::nullopt;
    if (!bytes) return false;
    f(*bytes);
    return true;
  }
  if (last.kind != Token::kArrayOpen) return false;
  Lexer lex(last.text, 1);
  for (Token t = lex.next(); t.kind != Token::kArrayClose; t = lex.next()) {
    const std::string_view text = spanOf(last.text, t.begin, t.end);
    if (t.kind == Token::kString || t.kind == Token::kHex) {
      auto bytes = stringBytes(text);
      if (!bytes) return false;
      f(*bytes);
    } else if (t.kind != Token::kWord || !isOperand(text)) {
      return false;
    }
  }
  return true;
}

// Numbers in billionths, exact for what the browser writes (at most nine decimals).
constexpr int64_t kOne = 1000000000;
std::optional<int64_t> fixedOf(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  int64_t whole = 0, fraction = 0;
  int digits = 0, decimals = -1;
  for (char c : t) {
    if (c == '.') {
      if (decimals >= 0) return std::nullopt;
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    ++digits;
    if (decimals < 0) {
      whole = whole * 10 + (c - '0');
      if (whole > kOne) return std::nullopt;
    } else {
      if (++decimals > 9) return std::nullopt;
      fraction = fraction * 10 + (c - '0');
    }
  }
  if (digits == 0) return std::nullopt;
  for (int k = decimals < 0 ? 0 : decimals; k < 9; ++k) fraction *= 10;
  const int64_t v = whole * kOne + fraction;
  return negative ? -v : v;
}

// The browser places text on a grid of 1/64 and writes five decimals; such a number is
// taken at its grid point, so that equal steps are written alike.
int64_t onGrid(int64_t v) {
  constexpr int64_t kStep = kOne / 64;
  const int64_t q = (v >= 0 ? v + kStep / 2 : v - kStep / 2) / kStep;
  return std::llabs(v - q * kStep) <= 10000 ? q * kStep : v;
}

std::string fixedText(int64_t v) {
  std::string out = v < 0 ? "-" : "";
  const uint64_t a = static_cast<uint64_t>(v < 0 ? -v : v);
  const uint64_t whole = a / kOne;
  uint64_t fraction = a % kOne;
  if (whole > 0 || fraction == 0) out += std::to_string(whole);
  if (fraction > 0) {
    std::string f = std::to_string(fraction);
    f.insert(0, 9 - f.size(), '0');
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out;
}

bool isColour(std::string_view op) {
  static constexpr std::array<std::string_view, 12> kColour = {
      "rg", "RG", "g", "G", "k", "K", "cs", "CS", "sc", "SC", "scn", "SCN"};
  for (auto c : kColour)
    if (op == c) return true;
  return false;
}
bool isStrokeColour(std::string_view op) {
  return op == "RG" || op == "G" || op == "K" || op == "CS" || op == "SC" || op == "SCN";
}
// Operations after which the stroke colour can show: strokes, text that may be stroked,
// and forms drawn with this state.
bool mayStroke(std::string_view op) {
  return op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" || op == "b*" ||
         op == "Tr" || op == "Do";
}
bool placesText(std::string_view op) {
  return op == "Tm" || op == "Td" || op == "TD" || op == "T*" || showsText(op);
}

// The text line matrix where it is a plain frame (no turn, no slant, each axis kept or
// flipped), known exactly in billionths.
struct LineFrame {
  bool known = false;
  int64_t a = kOne, d = kOne, e = 0, f = 0;
};

// Appends a token, with a space before it where it would run into the one before.
void put(std::string& out, std::string_view token) {
  if (!out.empty() && !token.empty() && isRegular(out.back()) && isRegular(token.front()))
    out += ' ';
  out += token;
}

// A TJ array written again: its strings through recoded, its numbers as they stand.
template <typename F>
void putArray(std::string& out, std::string_view array, F&& recoded) {
  put(out, "[");
  Lexer lex(array, 1);
  for (Token t = lex.next(); t.kind != Token::kArrayClose; t = lex.next()) {
    const std::string_view item = spanOf(array, t.begin, t.end);
    if (t.kind == Token::kWord)
      put(out, item);
    else
      out += recoded(item);
  }
  out += ']';
}

}  // namespace

bool eachShownString(std::string_view content, const Shown& shown) {
  auto parsed = operationsOf(content);
  if (!parsed) return false;
  FontState font;
  for (const auto& o : parsed->ops) {
    font.apply(o);
    if (showsText(o.op) &&
        !eachString(o, [&](const std::string& bytes) { shown(font.font(), bytes); }))
      return false;
  }
  return true;
}

bool mayChangeTextMode(std::string_view content) {
  for (size_t at = content.find("Tr"); at != std::string_view::npos;
       at = content.find("Tr", at + 1)) {
    const bool starts = at == 0 || !isRegular(content[at - 1]);
    const bool ends = at + 2 == content.size() || !isRegular(content[at + 2]);
    if (starts && ends) return true;
  }
  return false;
}

std::optional<std::string> compactContent(std::string_view content, const Recode& recode,
                                          bool runOn) {
  auto parsed = operationsOf(content);
  if (!parsed) return std::nullopt;
  const std::vector<Operation>& ops = parsed->ops;
  bool strokes = false;
  for (const auto& o : ops) {
    strokes = strokes || mayStroke(o.op);
    if (showsText(o.op) && !eachString(o, [](const std::string&) {})) return std::nullopt;
  }

  // A text object that ends only for colours to change and a next one that places its
  // text anew before it shows any: the two run on as one.
  std::vector<bool> skip(ops.size(), false);
  for (size_t i = 0; runOn && i < ops.size(); ++i) {
    if (ops[i].op != "BT") continue;
    size_t j = i;
    while (j > 0 && (isColour(ops[j - 1].op) || ops[j - 1].op == "gs")) --j;
    if (j == 0 || ops[j - 1].op != "ET") continue;
    size_t k = i + 1;
    while (k < ops.size() && !placesText(ops[k].op) && ops[k].op != "ET" && ops[k].op != "BT") ++k;
    if (k < ops.size() && ops[k].op == "Tm") skip[j - 1] = skip[i] = true;
  }

  FontState font;
  LineFrame line;
  std::string out;
  out.reserve(content.size());
  for (size_t i = 0; i < ops.size(); ++i) {
    const Operation& o = ops[i];
    font.apply(o);
    if (skip[i] || (!strokes && isStrokeColour(o.op))) continue;
    if (o.op == "BT") line = LineFrame{true};
    if (o.op == "Tm" && o.operands.size() == 6) {
      std::array<std::optional<int64_t>, 6> m;
      for (size_t k = 0; k < 6; ++k) m[k] = fixedOf(o.operands[k].text);
      const bool plain = m[0] && m[1] && m[2] && m[3] && m[4] && m[5] && *m[1] == 0 && *m[2] == 0 &&
                         std::llabs(*m[0]) == kOne && std::llabs(*m[3]) == kOne;
      if (plain) {
        const int64_t e = onGrid(*m[4]), f = onGrid(*m[5]);
        const bool moves = line.known && line.a == *m[0] && line.d == *m[3];
        if (moves) {
          out += fixedText(line.a == kOne ? e - line.e : line.e - e);
          out += ' ';
          out += fixedText(line.d == kOne ? f - line.f : line.f - f);
          out += " Td\n";
        }
        line = LineFrame{true, *m[0], *m[3], e, f};
        if (moves) continue;
      } else {
        line.known = false;
      }
    } else if (o.op == "Td" && o.operands.size() == 2 && line.known) {
      auto tx = fixedOf(o.operands[0].text), ty = fixedOf(o.operands[1].text);
      if (tx && ty) {
        line.e += line.a == kOne ? *tx : -*tx;
        line.f += line.d == kOne ? *ty : -*ty;
      } else {
        line.known = false;
      }
    } else if (o.op == "TD" || o.op == "T*" || o.op == "'" || o.op == "\"") {
      line.known = false;
    }
    const auto recoded = [&](std::string_view item) {
      return stringToken(recode(font.font(), *stringBytes(item)));
    };
    for (size_t k = 0; k < o.operands.size(); ++k) {
      const Operand& a = o.operands[k];
      if (k + 1 < o.operands.size() || !showsText(o.op))
        put(out, a.text);
      else if (o.op == "TJ")
        putArray(out, a.text, recoded);
      else
        out += recoded(a.text);
    }
    put(out, o.op);
    out += '\n';
  }
  return out;
}

}  // namespace pdf
