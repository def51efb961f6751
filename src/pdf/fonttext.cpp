// The text of fonts known by name: their ToUnicode maps written anew from a table.
#include "pdf/fonttext.h"

#include <optional>
#include <string_view>
#include <vector>

#include "pdf/cmap.h"
#include "pdf/syntax.h"

namespace pdf {

namespace {

// A font's name without its subset tag: six capitals and a plus sign.
std::string_view nameOf(std::string_view baseFont) {
  if (!baseFont.starts_with('/')) return {};
  baseFont.remove_prefix(1);
  if (baseFont.size() > 7 && baseFont[6] == '+') {
    bool tag = true;
    for (size_t k = 0; k < 6; ++k) tag = tag && baseFont[k] >= 'A' && baseFont[k] <= 'Z';
    if (tag) baseFont.remove_prefix(7);
  }
  return baseFont;
}

// The one character of UTF-16BE bytes, or nothing for any other text.
std::optional<char32_t> oneCharacter(std::string_view u) {
  auto unit = [&](size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(u[k]) << 8 |
                                 static_cast<unsigned char>(u[k + 1]));
  };
  if (u.size() == 2) {
    const char32_t c = unit(0);
    if (c >= 0xD800 && c < 0xE000) return std::nullopt;
    return c;
  }
  if (u.size() == 4) {
    const char32_t hi = unit(0), lo = unit(2);
    if (hi < 0xD800 || hi >= 0xDC00 || lo < 0xDC00 || lo >= 0xE000) return std::nullopt;
    return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
  }
  return std::nullopt;
}

std::string utf16(char32_t c) {
  std::string out;
  auto put = [&](char32_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xFF));
  };
  if (c < 0x10000) {
    put(c);
  } else {
    put(0xD800 + ((c - 0x10000) >> 10));
    put(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
  return out;
}

// The new map of a font's old one, or nothing where any of its entries is not in the table.
std::optional<std::map<unsigned, std::string>> retexted(std::string_view oldMap,
                                                        const FontText& fontText) {
  auto texts = twoByteToUnicode(oldMap);
  if (!texts || texts->empty()) return std::nullopt;
  for (auto& [code, text] : *texts) {
    auto c = oneCharacter(text);
    auto to = c ? fontText.text.find(*c) : fontText.text.end();
    if (to == fontText.text.end() || to->second > 0x10FFFF ||
        (to->second >= 0xD800 && to->second < 0xE000))
      return std::nullopt;
    text = utf16(to->second);
  }
  return texts;
}

}  // namespace

Retexted retextFonts(std::map<int, Object>& objects, int& next, const FontText& fontText) {
  Retexted out;
  if (fontText.fonts.empty()) return out;
  std::vector<int> dropped;
  std::vector<std::pair<int, Object>> added;
  for (auto& [num, o] : objects) {
    if (o.data) continue;
    auto entries = entriesOf(o.value);
    if (!entries) continue;
    const Entry* type = find(*entries, "Type");
    const Entry* subtype = find(*entries, "Subtype");
    const Entry* base = find(*entries, "BaseFont");
    if (!type || valueOf(o.value, *type) != "/Font" || !subtype ||
        valueOf(o.value, *subtype) != "/Type0" || !base ||
        !fontText.fonts.contains(nameOf(valueOf(o.value, *base))))
      continue;
    const Entry* toUnicode = find(*entries, "ToUnicode");
    auto oldMap = toUnicode ? referenceOf(valueOf(o.value, *toUnicode)) : std::nullopt;
    auto data = oldMap && objects.contains(*oldMap) ? flateData(objects.at(*oldMap)) : std::nullopt;
    auto texts = data ? retexted(*data, fontText) : std::nullopt;
    if (!texts) {
      ++out.kept;
      continue;
    }
    const int map = next++;
    added.emplace_back(map, Object{"<</Filter /FlateDecode /Length 0>>",
                                   deflate(twoByteToUnicodeCMap(*texts)), true});
    o.value = replaced(o.value, {{toUnicode, ref(map)}});
    dropped.push_back(*oldMap);
    ++out.changed;
  }
  for (auto& [num, o] : added) objects.emplace(num, std::move(o));
  // An old map goes where nothing else names it.
  const std::map<int, int> refs = referenceCounts(objects);
  for (int n : dropped)
    if (!refs.contains(n)) objects.erase(n);
  return out;
}

}  // namespace pdf
