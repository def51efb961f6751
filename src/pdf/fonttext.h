// The text of fonts known by name: their ToUnicode maps written anew from a table.
#pragma once

#include <map>
#include <set>
#include <string>

#include "pdf/objects.h"

namespace pdf {

// Fonts whose text is not the characters that reach their glyphs: a font whose name (its
// BaseFont, after a subset's tag "ABCDEF+") is one of `fonts` shows, for each character
// of `text`, the character it maps to.
struct FontText {
  std::set<std::string, std::less<>> fonts;
  std::map<char32_t, char32_t> text;
};

// Each composite font of the file named in fontText gets a ToUnicode map in which every
// character its old map gives is replaced by the table's; new objects are numbered from
// next on. A font changes only when every entry of its old map is read and found in the
// table: otherwise it stays as it is. Returns the fonts changed and the fonts named but
// left as they were.
struct Retexted {
  int changed = 0;
  int kept = 0;
};
Retexted retextFonts(std::map<int, Object>& objects, int& next, const FontText& fontText);

}  // namespace pdf
