// PDF packing: the browser's PDF rewritten smaller, with the same objects and drawing.
#include "pdf/pack.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "pdf/join.h"
#include "pdf/objects.h"
#include "pdf/pages.h"
#include "pdf/parallel.h"
#include "pdf/parse.h"
#include "pdf/sheet.h"
#include "pdf/syntax.h"
#include "pdf/text.h"

namespace pdf {

namespace {

using Fail = std::unexpected<std::string>;

// A stream compressed with Flate alone, compressed again at the highest level when that
// is smaller; the dictionary's length follows.
void recompress(Object& o) {
  // Streams that drawFormsInPages and sharePageContents deflated themselves are marked packed;
  // doing them again would gain nothing.
  if (o.packed) return;
  auto plain = flateData(o);
  if (!plain) return;
  std::string packed = deflate(*plain);
  if (packed.size() < o.data->size()) o.data = std::move(packed);
}

// The file's pages: the objects whose type is /Page.
int pageCount(const std::map<int, Object>& objects) {
  int n = 0;
  for (const auto& [num, o] : objects) {
    if (o.data) continue;
    const size_t at = o.value.find("/Type /Page");
    // The name must end after these 11 characters, or the page tree's "/Type /Pages" would count
    // as a page.
    if (at != std::string::npos && (at + 11 == o.value.size() || !isRegular(o.value[at + 11]))) ++n;
  }
  return n;
}

void putBigEndian(std::string& out, uint64_t v, int bytes) {
  // The highest byte goes first: 258 in two bytes is 1, 2. Bits above the given width are lost, so
  // callers must keep v within it.
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Objects per object stream: small enough that a reader unpacks little for one page.
constexpr size_t kPerObjectStream = 200;

// Both pack functions end here. The objects are first rewritten in memory, in place, so p is used
// up; then the streams are written as objects of their own, the rest in object streams, and last
// the cross-reference stream, which needs the offsets of all before it.
std::expected<std::string, std::string> packParsed(Parsed& p, std::string* unmoved,
                                                   const Progress& progress,
                                                   const FontText* fontText, Retexted* retexted) {
  // Progress in pages: the rewriting of the pages' drawing counts for the first half, the
  // compression of the streams, one after another, for the second.
  const int pages = pageCount(p.objects);
  // No page count equals -1, so the first call is always told, even at 0 pages done. After that
  // progress hears only changes: with 10 pages, shares 0.50 and 0.55 both make 5, and the second
  // call just goes on.
  int told = -1;
  auto goOn = [&](double share) {
    const int done = static_cast<int>(pages * share);
    if (!progress || done == told) return true;
    told = done;
    return progress(done, pages);
  };
  if (!goOn(0)) return Fail(std::string(kStopped));
  // The next free object number. It must stay above every number in use, since the cross-reference
  // table below is sized by it and indexed by object number.
  int next = p.size;
  if (fontText) {
    const Retexted done = retextFonts(p.objects, next, *fontText);
    if (retexted) *retexted = done;
  }
  compactText(p.objects, next);
  // This goes before sharePageContents, because it takes only pages whose content stream is named
  // once, and sharing would raise that count. Pages it rewrites have an array as Contents, which
  // sharePageContents then passes over.
  drawFormsInPages(p.objects, next);
  sharePageContents(p.objects);
  if (auto why = setPagesOnA4(p.objects, next); why && unmoved) *unmoved = std::move(*why);
  // Counted only now, because the steps above add and drop streams; the loop below divides by it.
  const double dataStreams = static_cast<double>(std::count_if(
      p.objects.begin(), p.objects.end(), [](const auto& o) { return !!o.second.data; }));
  double streamsDone = 0;
  if (!goOn(0.5)) return Fail(std::string(kStopped));

  // A stream's resources and group, often the same on every page, become shared objects.
  std::map<std::string, int> shared;
  std::vector<std::pair<int, std::string>> hoisted;
  // This must follow the page rewriting: drawFormsInPages leaves /Length 0 in the dictionaries of
  // streams it makes or changes, and the real length is written here.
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
      // The text is the key: a dictionary seen before gives back its first number, and next moves
      // on only for a new one.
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
  // With 450 loose objects this makes three object streams, of 200, 200 and 50.
  for (size_t from = 0; from < loose.size(); from += kPerObjectStream) {
    const size_t to = std::min(loose.size(), from + kPerObjectStream);
    const int sn = next++;
    std::string offsets, bodies;
    for (size_t k = from; k < to; ++k) {
      const int num = loose[k];
      // The offset is taken before the body is added, so it counts from the first body. Objects 3
      // and 7 with bodies of 5 bytes give "3 0 7 5 ", and /First is its length, 8.
      offsets += std::to_string(num) + " " + std::to_string(bodies.size()) + " ";
      const std::string& value = p.objects[num].value;
      bodies += compactValue(value).value_or(value) + "\n";
      // Type 2 gives the object stream's number and the place within it, not a byte offset. The
      // place stays below kPerObjectStream, so it fits the two bytes it gets.
      xref[static_cast<size_t>(num)] = {2, static_cast<uint64_t>(sn), k - from};
    }
    const std::string data = deflate(offsets + bodies);
    streams.emplace_back(sn, "<</Type /ObjStm /N " + std::to_string(to - from) + " /First " +
                                 std::to_string(offsets.size()) + " /Filter /FlateDecode /Length " +
                                 std::to_string(data.size()) + ">> stream\n" + data +
                                 "\nendstream\nendobj\n");
  }
  // The object streams took numbers after the table was sized; the one entry more is for the
  // cross-reference stream itself.
  xref.resize(static_cast<size_t>(next + 1), {0, 0, 0});
  for (auto& [sn, text] : streams) {
    xref[static_cast<size_t>(sn)] = {1, out.size(), 0};
    out += std::to_string(sn) + " 0 obj\n" + text;
  }
  const int xn = next++;
  const uint64_t xrefAt = out.size();
  // The cross-reference stream lists itself too, at the offset where it is about to be written.
  xref[static_cast<size_t>(xn)] = {1, xrefAt, 0};
  // Object 0 heads the list of free objects, by convention with generation 65535.
  xref[0] = {0, 0, 65535};
  std::string table;
  // Each entry takes 1 + 4 + 2 = 7 bytes, which must agree with /W [1 4 2] below.
  for (const auto& e : xref) {
    putBigEndian(table, e[0], 1);
    putBigEndian(table, e[1], 4);
    putBigEndian(table, e[2], 2);
  }
  // Offsets have four bytes. This one is the largest in the table, so one check covers them all.
  if (xrefAt > 0xFFFFFFFFu) return Fail("too large");
  const std::string data = deflate(table);
  std::string dict = "<</Type /XRef /Size " + std::to_string(next) + " /W [1 4 2]";
  // Other trailer keys are left behind. The values can be copied as text, since no object changed
  // its number on the way.
  for (const auto* key : {"Root", "Info", "ID"}) {
    if (const Entry* e = find(p.trailer, key))
      dict += std::string(" /") + key + " " + std::string(spanOf(p.trailerText, e->begin, e->end));
  }
  out += std::to_string(xn) + " 0 obj\n" + dict + " /Filter /FlateDecode /Length " +
         std::to_string(data.size()) + ">> stream\n" + data + "\nendstream\nendobj\nstartxref\n" +
         std::to_string(xrefAt) + "\n%%EOF\n";
  // Only here is the full page count told, and a stop at this point still discards the finished
  // file.
  if (!goOn(1)) return Fail(std::string(kStopped));
  return out;
}

}  // namespace

std::expected<std::string, std::string> pack(std::string_view pdf, std::string* unmoved,
                                             const Progress& progress, const FontText* fontText,
                                             Retexted* retexted) {
  auto parsed = parse(pdf);
  if (!parsed) return Fail(parsed.error());
  return packParsed(*parsed, unmoved, progress, fontText, retexted);
}

std::expected<std::string, std::string> pack(std::span<const std::string_view> pdfs,
                                             std::string* unmoved, const Progress& progress,
                                             const FontText* fontText, Retexted* retexted) {
  // A single part skips join, and its errors come without a part number.
  if (pdfs.size() == 1) return pack(pdfs[0], unmoved, progress, fontText, retexted);
  // The parts are taken apart at once, each on a thread of its own.
  std::vector<std::expected<Parsed, std::string>> parsed(pdfs.size());
  // Each call writes only its own element of a vector sized beforehand, so the threads need no
  // lock.
  forEachIndex(pdfs.size(), [&](size_t i) { parsed[i] = parse(pdfs[i]); });
  std::vector<Parsed> parts;
  for (size_t i = 0; i < parsed.size(); ++i) {
    // Parts are numbered from 1 in the message; where several fail, the first in document order is
    // named, whichever thread ended first.
    if (!parsed[i]) return Fail("part " + std::to_string(i + 1) + ": " + parsed[i].error());
    parts.push_back(std::move(*parsed[i]));
  }
  auto joined = join(std::move(parts));
  if (!joined) return Fail(joined.error());
  return packParsed(*joined, unmoved, progress, fontText, retexted);
}

}  // namespace pdf
