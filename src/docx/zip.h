// A ZIP archive written in memory: every entry deflated, no dates, UTF-8 names.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace docx {

// How an entry's Deflate stream is made.
enum class Packing {
  Text,        // zlib's default level, with its full search for repeats
  Compressed,  // Huffman coding only: data that is compressed already (pictures)
               // has no repeats worth the search, which costs three times as much
};

struct ZipEntry {
  std::string name;       // UTF-8, "/" between folders
  std::string_view data;  // the entry's bytes; must outlive the call
  Packing packing = Packing::Text;
};

// Packs the entries in order: a local header and the Deflate data per entry,
// then the central directory and its end record. No time or date is recorded
// (both fields are zero). The archive has no ZIP64 records, so it fails when
// it would need them (over 65535 entries or 4 GiB).
std::expected<std::string, std::string> zipArchive(const std::vector<ZipEntry>& entries);

}  // namespace docx
