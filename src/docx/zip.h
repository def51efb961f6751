// A ZIP archive written in memory: every entry deflated, no dates, UTF-8 names.
// An entry may be deflated in pieces as it is produced, so that its whole
// text never has to exist at once.
#pragma once

#include <cstdint>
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

// One entry's Deflate stream with what the archive records of it.
struct Deflated {
  std::string bytes;  // the raw Deflate stream
  std::uint32_t crc = 0;
  std::uint64_t size = 0;  // of the data before deflating
};

// Deflates an entry's data given in pieces of any size, in order.
class Deflater {
 public:
  explicit Deflater(Packing packing = Packing::Text);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Takes the next piece; an error when the compressor fails.
  std::expected<void, std::string> write(std::string_view piece);
  // Ends the stream and gives it away; the deflater is spent afterwards.
  std::expected<Deflated, std::string> finish();

 private:
  std::expected<void, std::string> run(std::string_view piece, bool last);
  struct State;
  State* state_;
  Deflated out_;
};

// Deflates one entry's bytes at once.
std::expected<Deflated, std::string> deflateEntry(std::string_view data, Packing packing);

// Packs deflated entries in order: a local header and the Deflate data per
// entry, then the central directory and its end record. No time or date is
// recorded (both fields are zero). The archive has no ZIP64 records, so it
// fails when it would need them (over 65535 entries or 4 GiB).
class ZipWriter {
 public:
  std::expected<void, std::string> add(std::string_view name, const Deflated& entry);
  // The finished archive; the writer is spent afterwards.
  std::expected<std::string, std::string> finish();

 private:
  struct Written {
    std::string name;
    std::uint32_t crc, size, compressed, offset;
  };
  std::string out_;
  std::vector<Written> written_;
};

// The archive of entries whose bytes are all at hand.
std::expected<std::string, std::string> zipArchive(const std::vector<ZipEntry>& entries);

}  // namespace docx
