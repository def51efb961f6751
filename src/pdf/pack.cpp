// PDF packing: the browser's PDF rewritten smaller, with the same objects and drawing.
#include "pdf/pack.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "pdf/objects.h"
#include "pdf/pages.h"
#include "pdf/sheet.h"
#include "pdf/syntax.h"
#include "pdf/text.h"

namespace pdf {

namespace {

using Fail = std::unexpected<std::string>;

// A stream compressed with Flate alone, compressed again at the highest level when that
// is smaller; the dictionary's length follows.
void recompress(Object& o) {
  if (o.packed) return;
  auto plain = flateData(o);
  if (!plain) return;
  std::string packed = deflate(*plain);
  if (packed.size() < o.data->size()) o.data = std::move(packed);
}

// Parses the file's objects through its cross-reference table.
struct Parsed {
  std::string header;  // the version line and the binary comment after it
  std::map<int, Object> objects;
  std::vector<Entry> trailer;
  std::string trailerText;
  int size = 0;
};

std::expected<Parsed, std::string> parse(std::string_view pdf) {
  Parsed p;
  if (!pdf.starts_with("%PDF-1.")) return Fail("not a PDF");
  const size_t sx = pdf.rfind("startxref");
  if (sx == std::string_view::npos) return Fail("no startxref");
  Lexer tail(pdf, sx + 9);
  Token at = tail.next();
  auto xref = integer(spanOf(pdf, at.begin, at.end));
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
    if (!first || !count || *first < 0 || *count < 0 || *count > 10000000)
      return Fail("bad cross-reference section");
    for (long long k = 0; k < *count; ++k) {
      Token off = lex.next(), gen = lex.next(), use = lex.next();
      auto o = integer(spanOf(pdf, off.begin, off.end));
      auto g = integer(spanOf(pdf, gen.begin, gen.end));
      const auto u = spanOf(pdf, use.begin, use.end);
      if (!o || !g || (u != "n" && u != "f")) return Fail("bad cross-reference entry");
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
  p.trailerText = std::string(spanOf(pdf, d.begin, *end));
  auto trailer = entriesOf(p.trailerText);
  if (!trailer) return Fail("bad trailer");
  p.trailer = *trailer;
  if (find(p.trailer, "Encrypt")) return Fail("an encrypted file");
  if (find(p.trailer, "Prev")) return Fail("an updated file");
  if (!find(p.trailer, "Root")) return Fail("no root");
  const Entry* size = find(p.trailer, "Size");
  auto n = size ? integer(spanOf(p.trailerText, size->begin, size->end)) : std::nullopt;
  if (!n || *n <= 0 || *n > 10000000) return Fail("bad size");
  p.size = static_cast<int>(*n);

  for (const auto& [num, off] : where) {
    if (num <= 0 || num >= p.size || p.objects.count(num)) return Fail("bad object number");
    Lexer o(pdf, off);
    Token a = o.next(), b = o.next(), k = o.next();
    if (integer(spanOf(pdf, a.begin, a.end)) != num || spanOf(pdf, b.begin, b.end) != "0" ||
        spanOf(pdf, k.begin, k.end) != "obj")
      return Fail("object " + std::to_string(num) + " is not where the table says");
    Token v = o.next();
    auto vend = valueEnd(pdf, o, v);
    if (!vend) return Fail("object " + std::to_string(num) + " breaks off");
    Object obj{std::string(spanOf(pdf, v.begin, *vend)), std::nullopt};
    Token kw = o.next();
    const auto word = spanOf(pdf, kw.begin, kw.end);
    if (word == "stream") {
      auto entries = entriesOf(obj.value);
      if (!entries) return Fail("bad stream dictionary");
      const Entry* len = find(*entries, "Length");
      const long long length =
          len ? integer(spanOf(obj.value, len->begin, len->end)).value_or(-1) : -1;
      const Entry* type = find(*entries, "Type");
      const auto kind = type ? spanOf(obj.value, type->begin, type->end) : std::string_view();
      if (kind == "/ObjStm" || kind == "/XRef") return Fail("a packed file");
      if (length < 0) return Fail("a stream without a plain length");
      size_t at = kw.end;
      if (at < pdf.size() && pdf[at] == '\r') ++at;
      if (at >= pdf.size() || pdf[at] != '\n') return Fail("bad stream start");
      ++at;
      if (pdf.size() - at < static_cast<size_t>(length)) return Fail("stream breaks off");
      obj.data = std::string(pdf.substr(at, static_cast<size_t>(length)));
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
  if (version > "5" && version <= "9") p.header.replace(7, 1, version);
  return p;
}

// The file's pages: the objects whose type is /Page.
int pageCount(const std::map<int, Object>& objects) {
  int n = 0;
  for (const auto& [num, o] : objects) {
    if (o.data) continue;
    const size_t at = o.value.find("/Type /Page");
    if (at != std::string::npos && (at + 11 == o.value.size() || !isRegular(o.value[at + 11]))) ++n;
  }
  return n;
}

void putBigEndian(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Objects per object stream: small enough that a reader unpacks little for one page.
constexpr size_t kPerObjectStream = 200;

}  // namespace

std::expected<std::string, std::string> pack(std::string_view pdf, std::string* unmoved,
                                             const Progress& progress, const FontText* fontText,
                                             Retexted* retexted) {
  auto parsed = parse(pdf);
  if (!parsed) return Fail(parsed.error());
  Parsed& p = *parsed;
  // Progress in pages: the rewriting of the pages' drawing counts for the first half, the
  // compression of the streams, one after another, for the second.
  const int pages = pageCount(p.objects);
  int told = -1;
  auto goOn = [&](double share) {
    const int done = static_cast<int>(pages * share);
    if (!progress || done == told) return true;
    told = done;
    return progress(done, pages);
  };
  if (!goOn(0)) return Fail(std::string(kStopped));
  int next = p.size;
  if (fontText) {
    const Retexted done = retextFonts(p.objects, next, *fontText);
    if (retexted) *retexted = done;
  }
  compactText(p.objects, next);
  drawFormsInPages(p.objects, next);
  sharePageContents(p.objects);
  if (auto why = setPagesOnA4(p.objects, next); why && unmoved) *unmoved = std::move(*why);
  const double dataStreams = static_cast<double>(std::count_if(
      p.objects.begin(), p.objects.end(), [](const auto& o) { return !!o.second.data; }));
  double streamsDone = 0;
  if (!goOn(0.5)) return Fail(std::string(kStopped));

  // A stream's resources and group, often the same on every page, become shared objects.
  std::map<std::string, int> shared;
  std::vector<std::pair<int, std::string>> hoisted;
  for (auto& [num, o] : p.objects) {
    if (!o.data) continue;
    if (!goOn(0.5 + 0.5 * (streamsDone++ / dataStreams))) return Fail(std::string(kStopped));
    recompress(o);
    auto entries = entriesOf(o.value);
    if (!entries) return Fail("bad stream dictionary");
    std::vector<std::pair<const Entry*, std::string>> subs;
    for (const auto* key : {"Resources", "Group"}) {
      const Entry* e = find(*entries, key);
      if (!e) continue;
      const auto text = spanOf(o.value, e->begin, e->end);
      // Only dictionaries without strings: their text means the same wherever it stands.
      if (!text.starts_with("<<") || text.find('(') != std::string_view::npos) continue;
      auto [it, added] = shared.emplace(std::string(text), next);
      if (added) hoisted.emplace_back(next++, std::string(text));
      subs.emplace_back(e, ref(it->second));
    }
    const Entry* len = find(*entries, "Length");
    subs.emplace_back(len, std::to_string(o.data->size()));
    o.value = replaced(o.value, std::move(subs));
  }
  for (auto& [num, text] : hoisted) p.objects.emplace(num, Object{std::move(text), std::nullopt});

  // Where each object ends up: [type, field 2, field 3] of its cross-reference entry.
  std::vector<std::array<uint64_t, 3>> xref(static_cast<size_t>(next), {0, 0, 0});
  std::string out = p.header;
  std::vector<int> loose;
  for (auto& [num, o] : p.objects) {
    if (!o.data) {
      loose.push_back(num);
      continue;
    }
    xref[static_cast<size_t>(num)] = {1, out.size(), 0};
    out += std::to_string(num) + " 0 obj\n" + compactValue(o.value).value_or(o.value) +
           " stream\n" + *o.data + "\nendstream\nendobj\n";
  }
  std::vector<std::pair<int, std::string>> streams;
  for (size_t from = 0; from < loose.size(); from += kPerObjectStream) {
    const size_t to = std::min(loose.size(), from + kPerObjectStream);
    const int sn = next++;
    std::string offsets, bodies;
    for (size_t k = from; k < to; ++k) {
      const int num = loose[k];
      offsets += std::to_string(num) + " " + std::to_string(bodies.size()) + " ";
      const std::string& value = p.objects[num].value;
      bodies += compactValue(value).value_or(value) + "\n";
      xref[static_cast<size_t>(num)] = {2, static_cast<uint64_t>(sn), k - from};
    }
    const std::string data = deflate(offsets + bodies);
    streams.emplace_back(sn, "<</Type /ObjStm /N " + std::to_string(to - from) + " /First " +
                                 std::to_string(offsets.size()) + " /Filter /FlateDecode /Length " +
                                 std::to_string(data.size()) + ">> stream\n" + data +
                                 "\nendstream\nendobj\n");
  }
  xref.resize(static_cast<size_t>(next + 1), {0, 0, 0});
  for (auto& [sn, text] : streams) {
    xref[static_cast<size_t>(sn)] = {1, out.size(), 0};
    out += std::to_string(sn) + " 0 obj\n" + text;
  }
  const int xn = next++;
  const uint64_t xrefAt = out.size();
  xref[static_cast<size_t>(xn)] = {1, xrefAt, 0};
  xref[0] = {0, 0, 65535};
  std::string table;
  for (const auto& e : xref) {
    putBigEndian(table, e[0], 1);
    putBigEndian(table, e[1], 4);
    putBigEndian(table, e[2], 2);
  }
  if (xrefAt > 0xFFFFFFFFu) return Fail("too large");
  const std::string data = deflate(table);
  std::string dict = "<</Type /XRef /Size " + std::to_string(next) + " /W [1 4 2]";
  for (const auto* key : {"Root", "Info", "ID"}) {
    if (const Entry* e = find(p.trailer, key))
      dict += std::string(" /") + key + " " + std::string(spanOf(p.trailerText, e->begin, e->end));
  }
  out += std::to_string(xn) + " 0 obj\n" + dict + " /Filter /FlateDecode /Length " +
         std::to_string(data.size()) + ">> stream\n" + data + "\nendstream\nendobj\nstartxref\n" +
         std::to_string(xrefAt) + "\n%%EOF\n";
  if (!goOn(1)) return Fail(std::string(kStopped));
  return out;
}

}  // namespace pdf
