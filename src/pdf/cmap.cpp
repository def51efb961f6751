// PDF character maps: a font's two-byte ToUnicode map read, one-byte maps written.
#include "pdf/cmap.h"

#include "pdf/syntax.h"

namespace pdf {

namespace {

std::optional<std::string> hexOf(std::string_view cmap, Token t) {
  if (t.kind != Token::kHex) return std::nullopt;
  return stringBytes(spanOf(cmap, t.begin, t.end));
}

std::optional<unsigned> twoByteCode(const std::optional<std::string>& bytes) {
  if (!bytes || bytes->size() != 2) return std::nullopt;
  return static_cast<unsigned>(static_cast<unsigned char>((*bytes)[0]) << 8 |
                               static_cast<unsigned char>((*bytes)[1]));
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "<";
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out + ">";
}

constexpr std::string_view kHead =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n";
constexpr std::string_view kTail =
    "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
constexpr std::string_view kByteSpace = "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
constexpr std::string_view kTwoByteSpace =
    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";

// Lines written in sections of at most 100, as a CMap's sections hold.
void sections(std::string& out, std::string_view kind, const std::vector<std::string>& lines) {
  for (size_t from = 0; from < lines.size(); from += 100) {
    const size_t to = std::min(lines.size(), from + 100);
    out += std::to_string(to - from) + " begin" + std::string(kind) + "\n";
    for (size_t k = from; k < to; ++k) out += lines[k] + "\n";
    out += "end" + std::string(kind) + "\n";
  }
}

// A ToUnicode map of the code space given, its lines "<code> <text>".
std::string toUnicodeCMap(std::string_view space, const std::vector<std::string>& lines) {
  std::string out(kHead);
  out +=
      "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n" +
      std::string(space);
  sections(out, "bfchar", lines);
  return out + std::string(kTail);
}

}  // namespace

std::optional<std::map<unsigned, std::string>> twoByteToUnicode(std::string_view cmap) {
  std::map<unsigned, std::string> out;
  bool ended = false;  // a map cut short is not read
  Lexer lex(cmap, 0);
  for (Token t = lex.next(); t.kind != Token::kEnd; t = lex.next()) {
    const std::string_view word = spanOf(cmap, t.begin, t.end);
    if (word == "endcmap") {
      ended = true;
    } else if (word == "begincodespacerange") {
      for (Token a = lex.next(); spanOf(cmap, a.begin, a.end) != "endcodespacerange";
           a = lex.next()) {
        if (!twoByteCode(hexOf(cmap, a)) || !twoByteCode(hexOf(cmap, lex.next())))
          return std::nullopt;
      }
    } else if (word == "beginbfchar") {
      for (Token a = lex.next(); spanOf(cmap, a.begin, a.end) != "endbfchar"; a = lex.next()) {
        auto code = twoByteCode(hexOf(cmap, a));
        auto text = hexOf(cmap, lex.next());
        if (!code || !text) return std::nullopt;
        out[*code] = *text;
      }
    } else if (word == "beginbfrange") {
      for (Token a = lex.next(); spanOf(cmap, a.begin, a.end) != "endbfrange"; a = lex.next()) {
        auto lo = twoByteCode(hexOf(cmap, a));
        auto hi = twoByteCode(hexOf(cmap, lex.next()));
        if (!lo || !hi || *hi < *lo) return std::nullopt;
        Token d = lex.next();
        if (d.kind == Token::kArrayOpen) {
          unsigned c = *lo;
          for (Token u = lex.next(); u.kind != Token::kArrayClose; u = lex.next(), ++c) {
            auto text = hexOf(cmap, u);
            if (!text || c > *hi) return std::nullopt;
            out[c] = *text;
          }
          continue;
        }
        auto first = hexOf(cmap, d);
        if (!first || first->empty()) return std::nullopt;
        // Each further code of the range stands for the text before it with its last
        // byte one higher; a range that would carry past that byte is not read.
        const unsigned last = static_cast<unsigned char>(first->back());
        if (last + (*hi - *lo) > 0xFF) return std::nullopt;
        for (unsigned c = *lo; c <= *hi; ++c) {
          std::string text = *first;
          text.back() = static_cast<char>(last + (c - *lo));
          out[c] = std::move(text);
        }
      }
    }
  }
  if (!ended) return std::nullopt;
  return out;
}

std::string byteEncodingCMap(std::string_view name, std::string_view systemInfo,
                             const std::vector<ByteCode>& codes) {
  std::string out(kHead);
  out += "/CIDSystemInfo " + std::string(systemInfo) + " def\n/CMapName /" + std::string(name) +
         " def\n/CMapType 1 def\n" + std::string(kByteSpace);
  // Runs of consecutive codes for consecutive glyphs are one range each.
  std::vector<std::string> lines;
  for (size_t k = 0; k < codes.size();) {
    size_t run = k + 1;
    while (run < codes.size() && codes[run].code == codes[run - 1].code + 1 &&
           codes[run].cid == codes[run - 1].cid + 1)
      ++run;
    lines.push_back(hex(std::string(1, static_cast<char>(codes[k].code))) + " " +
                    hex(std::string(1, static_cast<char>(codes[run - 1].code))) + " " +
                    std::to_string(codes[k].cid));
    k = run;
  }
  sections(out, "cidrange", lines);
  return out + std::string(kTail);
}

std::string byteToUnicodeCMap(const std::vector<ByteCode>& codes) {
  std::vector<std::string> lines;
  for (const auto& c : codes)
    if (!c.text.empty())
      lines.push_back(hex(std::string(1, static_cast<char>(c.code))) + " " + hex(c.text));
  return toUnicodeCMap(kByteSpace, lines);
}

std::string twoByteToUnicodeCMap(const std::map<unsigned, std::string>& texts) {
  std::vector<std::string> lines;
  for (const auto& [code, text] : texts) {
    if (code > 0xFFFF || text.empty()) continue;
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    lines.push_back(hex(std::string_view(bytes, 2)) + " " + hex(text));
  }
  return toUnicodeCMap(kTwoByteSpace, lines);
}

}  // namespace pdf
