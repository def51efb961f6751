// PDF character maps: a font's two-byte ToUnicode map read, one-byte maps written.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// The text (UTF-16BE bytes) of each two-byte code of a ToUnicode map, from its bfchar and
// bfrange sections. Nothing for a map with codes of another width, or one it does not read.
std::optional<std::map<unsigned, std::string>> twoByteToUnicode(std::string_view cmap);

// One one-byte code of a font written anew: its byte, the glyph (CID) it shows, and the
// text it stands for (empty where the old map gave none).
struct ByteCode {
  unsigned char code;
  unsigned cid;
  std::string text;
};

// The encoding CMap that maps each byte code to its glyph; systemInfo is the font's
// CIDSystemInfo dictionary as written.
std::string byteEncodingCMap(std::string_view name, std::string_view systemInfo,
                             const std::vector<ByteCode>& codes);
// The ToUnicode map of the byte codes.
std::string byteToUnicodeCMap(const std::vector<ByteCode>& codes);
// A ToUnicode map of two-byte codes: the text (UTF-16BE bytes) of each, as
// twoByteToUnicode reads it.
std::string twoByteToUnicodeCMap(const std::map<unsigned, std::string>& texts);

}  // namespace pdf
