// The drawing of a PDF written smaller: content streams compacted, fonts given byte codes.
#include "pdf/text.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "pdf/cmap.h"
#include "pdf/content.h"
#include "pdf/parallel.h"
#include "pdf/syntax.h"

namespace pdf {

namespace {

// One content stream: the fonts its resources name (-1: written in place) and its text.
struct Content {
  std::map<std::string, int> fonts;
  std::optional<std::string> plain;
};

// The byte codes a re-encoded font hands out, in order: printable characters that need
// no escape in a literal string first, never the space (word spacing applies to the byte
// 32 of any one-byte code).
const std::vector<unsigned char>& byteCodes() {
  static const std::vector<unsigned char> codes = [] {
    std::vector<unsigned char> out;
    auto plain = [](int c) { return c != 32 && c != '(' && c != ')' && c != '\\'; };
    for (int c = 33; c < 127; ++c)
      if (plain(c)) out.push_back(static_cast<unsigned char>(c));
    for (int c = 128; c < 256; ++c) out.push_back(static_cast<unsigned char>(c));
    for (int c = 0; c < 32; ++c)
      if (c != '\n' && c != '\r') out.push_back(static_cast<unsigned char>(c));
    out.push_back(127);
    return out;
  }();
  return codes;
}

// A font's two new maps cost about 350 bytes more than its old one; one-byte codes save
// about 0.08 bytes a glyph shown once the content is compressed (measured on sheets of
// address labels), so fonts that show fewer glyphs keep their codes.
constexpr size_t kWorthNarrowing = 6000;

class Rewriter {
 public:
  Rewriter(std::map<int, Object>& objects, int& next) : objects_(objects), next_(next) {}

  void run() {
    findContents();
    for (auto& entry : contents_) streams_.push_back(&entry);
    readStrings();
    if (sure_) narrowFonts();
    rewriteContents();
  }

 private:
  // Pages and forms, and the fonts their resources name.
  void findContents() {
    for (auto& [num, o] : objects_) {
      auto entries = entriesOf(o.value);
      if (!entries) continue;
      const Entry* type = find(*entries, "Type");
      const Entry* subtype = find(*entries, "Subtype");
      const Entry* patternType = find(*entries, "PatternType");
      const bool page = !o.data && type && valueOf(o.value, *type) == "/Page";
      const bool form = o.data && ((subtype && valueOf(o.value, *subtype) == "/Form") ||
                                   (patternType && valueOf(o.value, *patternType) == "1"));
      if (!page && !form) continue;
      int stream = num;
      if (page) {
        const Entry* contents = find(*entries, "Contents");
        if (!contents) continue;
        auto c = referenceOf(valueOf(o.value, *contents));
        // Contents in several streams carry their state from one to the next.
        if (!c || !objects_.contains(*c) || !objects_.at(*c).data) {
          sure_ = false;
          continue;
        }
        stream = *c;
      }
      Content content{fontsOf(num, o.value, *entries), std::nullopt};
      auto [it, added] = contents_.emplace(stream, content);
      if (!added && it->second.fonts != content.fonts) sure_ = false;
    }
  }

  std::map<std::string, int> fontsOf(int num, std::string_view dict,
                                     const std::vector<Entry>& entries) {
    std::map<std::string, int> fonts;
    const Entry* res = find(entries, "Resources");
    int holder = num;
    auto resources = res ? dictionaryOf(objects_, valueOf(dict, *res), &holder) : std::nullopt;
    auto resEntries = resources ? entriesOf(*resources) : std::nullopt;
    if (!resEntries) {
      sure_ = false;  // resources inherited or unreadable: the fonts are not known
      return fonts;
    }
    if (const Entry* gs = find(*resEntries, "ExtGState")) {
      // A graphics state can set the font itself.
      auto states = dictionaryOf(objects_, valueOf(*resources, *gs));
      auto list = states ? entriesOf(*states) : std::nullopt;
      if (!list) sure_ = false;
      for (const auto& s : list.value_or(std::vector<Entry>{})) {
        auto state = dictionaryOf(objects_, valueOf(*states, s));
        auto stateEntries = state ? entriesOf(*state) : std::nullopt;
        if (!stateEntries || find(*stateEntries, "Font")) sure_ = false;
      }
    }
    const Entry* f = find(*resEntries, "Font");
    if (!f) return fonts;
    auto fontDict = dictionaryOf(objects_, valueOf(*resources, *f), &holder);
    auto list = fontDict ? entriesOf(*fontDict) : std::nullopt;
    if (!list) {
      sure_ = false;
      return fonts;
    }
    const bool first = counted_.insert(holder).second;
    for (const auto& e : *list) {
      auto n = referenceOf(valueOf(*fontDict, e));
      fonts[e.key] = n ? *n : -1;
      if (n && first) ++seen_[*n];
    }
    return fonts;
  }

  // The two-byte codes shown in each font; a font shown in a way not read is not changed.
  // The streams are inflated and read on several threads, then counted in their order.
  void readStrings() {
    using Strings = std::vector<std::pair<std::string, std::string>>;  // font, bytes
    std::vector<std::optional<Strings>> shown(streams_.size());
    forEachIndex(streams_.size(), [&](size_t i) {
      auto& [num, c] = *streams_[i];
      c.plain = flateData(std::as_const(objects_).at(num));
      Strings strings;
      if (c.plain && eachShownString(*c.plain, [&](std::string_view name, std::string_view bytes) {
            strings.emplace_back(name, bytes);
          }))
        shown[i] = std::move(strings);
    });
    for (size_t i = 0; i < streams_.size(); ++i) {
      Content& c = streams_[i]->second;
      if (!shown[i]) {
        c.plain.reset();
        for (const auto& [name, font] : c.fonts) unsure_.insert(font);
        continue;
      }
      for (const auto& [name, bytes] : *shown[i]) {
        auto it = c.fonts.find(name);
        if (it == c.fonts.end()) {
          sure_ = false;  // a font the stream does not name: inherited from where it is drawn
          continue;
        }
        if (it->second < 0) continue;
        if (bytes.size() % 2) unsure_.insert(it->second);
        shown_[it->second] += bytes.size() / 2;
        auto& cids = used_[it->second];
        for (size_t k = 0; k + 1 < bytes.size(); k += 2)
          cids.insert(static_cast<unsigned char>(bytes[k]) << 8 |
                      static_cast<unsigned char>(bytes[k + 1]));
      }
    }
  }

  void narrowFonts() {
    const std::map<int, int> refs = referenceCounts(objects_);
    for (const auto& [font, cids] : used_) {
      // Every reference to the font must come from the resources read above.
      if (unsure_.contains(font) || !refs.contains(font) || refs.at(font) != seen_[font] ||
          cids.size() > byteCodes().size() || !objects_.contains(font) ||
          shown_[font] < kWorthNarrowing)
        continue;
      narrow(font, cids);
    }
  }

  void narrow(int font, const std::set<unsigned>& cids) {
    Object& f = objects_.at(font);
    auto entries = entriesOf(f.value);
    if (f.data || !entries) return;
    const Entry* subtype = find(*entries, "Subtype");
    const Entry* encoding = find(*entries, "Encoding");
    const Entry* descendants = find(*entries, "DescendantFonts");
    const Entry* toUnicode = find(*entries, "ToUnicode");
    if (!subtype || valueOf(f.value, *subtype) != "/Type0" || !encoding ||
        valueOf(f.value, *encoding) != "/Identity-H" || !descendants)
      return;
    std::string_view list = valueOf(f.value, *descendants);
    if (list.size() < 2 || list.front() != '[' || list.back() != ']') return;
    list = list.substr(1, list.size() - 2);
    while (!list.empty() && isSpace(list.front())) list.remove_prefix(1);
    while (!list.empty() && isSpace(list.back())) list.remove_suffix(1);
    auto cidFont = referenceOf(list);
    if (!cidFont || !objects_.contains(*cidFont)) return;
    const std::string& cf = objects_.at(*cidFont).value;
    auto cfEntries = entriesOf(cf);
    const Entry* cfType = cfEntries ? find(*cfEntries, "Subtype") : nullptr;
    const Entry* info = cfEntries ? find(*cfEntries, "CIDSystemInfo") : nullptr;
    if (!cfType || !info ||
        (valueOf(cf, *cfType) != "/CIDFontType2" && valueOf(cf, *cfType) != "/CIDFontType0") ||
        !valueOf(cf, *info).starts_with("<<") || valueOf(cf, *info).find(" R") != std::string::npos)
      return;
    std::map<unsigned, std::string> texts;
    std::optional<int> oldMap;
    if (toUnicode) {
      oldMap = referenceOf(valueOf(f.value, *toUnicode));
      auto data =
          oldMap && objects_.contains(*oldMap) ? flateData(objects_.at(*oldMap)) : std::nullopt;
      auto map = data ? twoByteToUnicode(*data) : std::nullopt;
      if (!map) return;
      texts = std::move(*map);
    }
    std::vector<ByteCode> codes;
    std::map<unsigned, unsigned char>& byCid = narrowed_[font];
    for (unsigned cid : cids) {
      const unsigned char code = byteCodes()[codes.size()];
      codes.push_back({code, cid, texts.contains(cid) ? texts.at(cid) : std::string()});
      byCid[cid] = code;
    }
    std::sort(codes.begin(), codes.end(),
              [](const ByteCode& a, const ByteCode& b) { return a.code < b.code; });
    pending_.push_back({font, std::string(valueOf(cf, *info)), std::move(codes), oldMap});
  }

  // The re-encoded fonts written: each one's encoding CMap and ToUnicode map as new
  // objects, the old map dropped where nothing else names it.
  void commitFonts() {
    for (auto& p : pending_) {
      Object& f = objects_.at(p.font);
      auto entries = entriesOf(f.value);
      const int cmap = next_++;
      const std::string name = "OneByte-" + std::to_string(p.font);
      objects_[cmap] = Object{"<</Type /CMap /CMapName /" + name + " /CIDSystemInfo " +
                                  p.systemInfo + " /Filter /FlateDecode /Length 0>>",
                              deflate(byteEncodingCMap(name, p.systemInfo, p.codes)), true};
      std::vector<std::pair<const Entry*, std::string>> subs = {
          {find(*entries, "Encoding"), ref(cmap)}};
      if (p.oldMap) {
        const int map = next_++;
        objects_[map] =
            Object{"<</Filter /FlateDecode /Length 0>>", deflate(byteToUnicodeCMap(p.codes)), true};
        subs.emplace_back(find(*entries, "ToUnicode"), ref(map));
      }
      f.value = replaced(f.value, std::move(subs));
    }
    const std::map<int, int> refs = referenceCounts(objects_);
    for (const auto& p : pending_)
      if (p.oldMap && !refs.contains(*p.oldMap)) objects_.erase(*p.oldMap);
  }

  std::string recode(const Content& c, std::string_view name, std::string bytes) const {
    auto font = c.fonts.find(std::string(name));
    if (font == c.fonts.end()) return bytes;
    auto codes = narrowed_.find(font->second);
    if (codes == narrowed_.end()) return bytes;
    std::string out;
    for (size_t k = 0; k + 1 < bytes.size(); k += 2)
      out.push_back(static_cast<char>(codes->second.at(static_cast<unsigned char>(bytes[k]) << 8 |
                                                       static_cast<unsigned char>(bytes[k + 1]))));
    return out;
  }

  // The streams written anew: all that show a re-encoded font, or the fonts stay. Each
  // stream is rewritten and compressed on its own, several at once.
  void rewriteContents() {
    // A text mode set anywhere (or in a stream not read) may reach a form drawn with it:
    // then no text objects run on.
    const bool runOn = std::all_of(contents_.begin(), contents_.end(), [](const auto& c) {
      return c.second.plain && !mayChangeTextMode(*c.second.plain);
    });
    std::vector<std::optional<std::string>> written(streams_.size());
    forEachIndex(streams_.size(), [&](size_t i) {
      const Content& c = streams_[i]->second;
      if (!c.plain) return;
      written[i] = compactContent(
          *c.plain,
          [&](std::string_view name, std::string bytes) { return recode(c, name, bytes); }, runOn);
    });
    for (size_t i = 0; i < streams_.size(); ++i) {
      const Content& c = streams_[i]->second;
      if (!c.plain || written[i]) continue;
      const bool reencoded = std::any_of(c.fonts.begin(), c.fonts.end(), [&](const auto& f) {
        return narrowed_.contains(f.second);
      });
      if (reencoded) {
        narrowed_.clear();
        pending_.clear();
        return rewriteContents();
      }
    }
    commitFonts();
    std::vector<Object*> targets(streams_.size(), nullptr);
    for (size_t i = 0; i < streams_.size(); ++i)
      if (written[i]) targets[i] = &objects_.at(streams_[i]->first);
    forEachIndex(streams_.size(), [&](size_t i) {
      if (!targets[i]) return;
      targets[i]->data = deflate(*written[i]);
      targets[i]->packed = true;
    });
  }

  std::map<int, Object>& objects_;
  int& next_;
  std::map<int, Content> contents_;                      // by the stream's object
  std::vector<std::pair<const int, Content>*> streams_;  // the same, in their order
  bool sure_ = true;
  std::set<int> counted_;
  std::map<int, int> seen_;
  std::map<int, std::set<unsigned>> used_;
  std::map<int, size_t> shown_;  // glyphs shown in each font
  std::set<int> unsure_;
  std::map<int, std::map<unsigned, unsigned char>> narrowed_;
  struct Pending {
    int font;
    std::string systemInfo;
    std::vector<ByteCode> codes;
    std::optional<int> oldMap;
  };
  std::vector<Pending> pending_;
};

}  // namespace

void compactText(std::map<int, Object>& objects, int& next) { Rewriter(objects, next).run(); }

}  // namespace pdf
