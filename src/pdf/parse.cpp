// PDF parsing: a file as headless Chromium writes it taken apart into its objects.
#include "pdf/parse.h"

#include <optional>

namespace pdf {

namespace {
using Fail = std::unexpected<std::string>;
}  // namespace

// Works back from the end of the file: the last startxref gives the cross-reference table, the
// table gives each object's offset, and the trailer after it must pass its checks before any
// object is read. Each step returns a message at the first thing that does not fit, so a caller
// gets either a complete Parsed or none at all.
std::expected<Parsed, std::string> parse(std::string_view pdf) {
  Parsed p;
  if (!pdf.starts_with("%PDF-1.")) return Fail("not a PDF");
  const size_t sx = pdf.rfind("startxref");
  if (sx == std::string_view::npos) return Fail("no startxref");
  // The 9 is the length of "startxref"; the lexer then skips the line end before the number.
  Lexer tail(pdf, sx + 9);
  Token at = tail.next();
  auto xref = integer(spanOf(pdf, at.begin, at.end));
  // The table has to stand before the startxref that names it, which also keeps the offset inside
  // the file.
  if (!xref || *xref < 0 || static_cast<size_t>(*xref) >= sx) return Fail("bad startxref");
  Lexer lex(pdf, static_cast<size_t>(*xref));
  Token t = lex.next();
  if (spanOf(pdf, t.begin, t.end) != "xref") return Fail("not a cross-reference table");
  std::vector<std::pair<int, size_t>> where;
  for (;;) {
    Token a = lex.next();
    if (spanOf(pdf, a.begin, a.end) == "trailer") break;
    Token b = lex.next();
    auto first = integer(spanOf(pdf, a.begin, a.end));
    auto count = integer(spanOf(pdf, b.begin, b.end));
    if (!first || !count || *first < 0 || *count < 0 || *count > kMostObjects)
      return Fail("bad cross-reference section");
    // Entry k of a section describes object first + k: a section headed "3 2" holds objects 3 and
    // 4.
    for (long long k = 0; k < *count; ++k) {
      Token off = lex.next(), gen = lex.next(), use = lex.next();
      auto o = integer(spanOf(pdf, off.begin, off.end));
      auto g = integer(spanOf(pdf, gen.begin, gen.end));
      const auto u = spanOf(pdf, use.begin, use.end);
      if (!o || !g || (u != "n" && u != "f")) return Fail("bad cross-reference entry");
      // Free entries ("f") are checked for form but name no object, so they are not kept.
      if (u == "n") {
        if (*g != 0 || *o <= 0 || static_cast<size_t>(*o) >= pdf.size())
          return Fail("an updated or damaged object");
        where.emplace_back(static_cast<int>(*first + k), static_cast<size_t>(*o));
      }
    }
  }
  Token d = lex.next();
  auto end = valueEnd(pdf, lex, d);
  if (d.kind != Token::kDictOpen || !end) return Fail("bad trailer");
  // The text is stored before it is split because the entries hold offsets into it; trailer and
  // trailerText only make sense together.
  p.trailerText = std::string(spanOf(pdf, d.begin, *end));
  auto trailer = entriesOf(p.trailerText);
  if (!trailer) return Fail("bad trailer");
  p.trailer = *trailer;
  if (find(p.trailer, "Encrypt")) return Fail("an encrypted file");
  if (find(p.trailer, "Prev")) return Fail("an updated file");
  if (!find(p.trailer, "Root")) return Fail("no root");
  const Entry* size = find(p.trailer, "Size");
  // Only a plain number passes: integer() refuses a reference such as "7 0 R", which ends as a bad
  // size.
  auto n = size ? integer(spanOf(p.trailerText, size->begin, size->end)) : std::nullopt;
  if (!n || *n <= 0 || *n > kMostObjects) return Fail("bad size");
  p.size = static_cast<int>(*n);

  for (const auto& [num, off] : where) {
    // Refuses a number listed twice as well, so the emplace at the end of the loop always inserts.
    if (num <= 0 || num >= p.size || p.objects.count(num)) return Fail("bad object number");
    Lexer o(pdf, off);
    Token a = o.next(), b = o.next(), k = o.next();
    if (integer(spanOf(pdf, a.begin, a.end)) != num || spanOf(pdf, b.begin, b.end) != "0" ||
        spanOf(pdf, k.begin, k.end) != "obj")
      return Fail("object " + std::to_string(num) + " is not where the table says");
    Token v = o.next();
    // Leaves the lexer just past the value, so that the next token is "stream" or "endobj".
    auto vend = valueEnd(pdf, o, v);
    if (!vend) return Fail("object " + std::to_string(num) + " breaks off");
    Object obj{std::string(spanOf(pdf, v.begin, *vend)), std::nullopt};
    Token kw = o.next();
    const auto word = spanOf(pdf, kw.begin, kw.end);
    if (word == "stream") {
      auto entries = entriesOf(obj.value);
      if (!entries) return Fail("bad stream dictionary");
      const Entry* len = find(*entries, "Length");
      // A missing Length and one given by reference ("12 0 R") both become -1 and are refused
      // below.
      const long long length =
          len ? integer(spanOf(obj.value, len->begin, len->end)).value_or(-1) : -1;
      const Entry* type = find(*entries, "Type");
      const auto kind = type ? spanOf(obj.value, type->begin, type->end) : std::string_view();
      if (kind == "/ObjStm" || kind == "/XRef") return Fail("a packed file");
      if (length < 0) return Fail("a stream without a plain length");
      // The data starts after one line feed, or a carriage return and line feed; a lone carriage
      // return is refused, since the first data byte would be in doubt.
      size_t at = kw.end;
      if (at < pdf.size() && pdf[at] == '\r') ++at;
      if (at >= pdf.size() || pdf[at] != '\n') return Fail("bad stream start");
      ++at;
      // Compared by subtraction, as at + length could overflow with a huge Length; at is at most
      // pdf.size() here.
      if (pdf.size() - at < static_cast<size_t>(length)) return Fail("stream breaks off");
      obj.data = std::string(pdf.substr(at, static_cast<size_t>(length)));
      // The data is cut out by its length and never lexed, as its bytes may look like any token.
      // Finding "endstream" right behind it, after optional white space, confirms the length.
      Lexer after(pdf, at + static_cast<size_t>(length));
      Token es = after.next();
      if (spanOf(pdf, es.begin, es.end) != "endstream") return Fail("bad stream end");
    } else if (word != "endobj") {
      return Fail("object " + std::to_string(num) + " does not end");
    }
    p.objects.emplace(num, std::move(obj));
  }
  const size_t eol = pdf.find('\n');
  p.header = "%PDF-1.5\n";
  // The comment of high bytes after the version line tells readers the file is binary.
  const size_t eol2 = eol == std::string_view::npos ? eol : pdf.find('\n', eol + 1);
  if (eol2 != std::string_view::npos && pdf[eol + 1] == '%')
    p.header += std::string(pdf.substr(eol + 1, eol2 - eol));
  else
    p.header += "%\xE2\xE3\xCF\xD3\n";
  // A later minor version stays; anything but a digit there is no version at all.
  const auto version = pdf.substr(7, 1);
  // Position 7 is the minor digit in "%PDF-1.5": a 1.7 file keeps its 7, a 1.4 file is raised to
  // 5.
  if (version > "5" && version <= "9") p.header.replace(7, 1, version);
  return p;
}

}  // namespace pdf
