// The ZIP container (local headers, central directory, end record) around
// zlib's raw Deflate streams.
#include "docx/zip.h"

#include <zlib.h>

#include <cstdint>
#include <limits>

namespace docx {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kVersion = 20;         // 2.0: Deflate
constexpr std::uint16_t kUtf8Names = 1 << 11;  // general purpose flag bit 11
constexpr std::uint16_t kDeflate = 8;
// Far above anything the host is sent, and small enough that no size or
// offset of the archive can pass 32 bits.
constexpr std::size_t kEntryLimit = std::size_t{1} << 30;
constexpr std::size_t kMaxEntries = 0xFFFF;

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

void patch32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

struct Written {
  std::uint32_t crc;
  std::uint32_t size;        // uncompressed
  std::uint32_t compressed;  // deflated
  std::uint32_t offset;      // of the local header
};

// The fields that the local header and the central directory share, from the
// version needed to the extra field's length.
void putCommon(std::string& out, const ZipEntry& e, const Written& w) {
  put16(out, kVersion);
  put16(out, kUtf8Names);
  put16(out, kDeflate);
  put16(out, 0);  // time
  put16(out, 0);  // date
  put32(out, w.crc);
  put32(out, w.compressed);
  put32(out, w.size);
  put16(out, static_cast<std::uint16_t>(e.name.size()));
  put16(out, 0);  // extra field
}

// Appends the raw Deflate stream of `data` to `out`; its length, or an error.
std::expected<std::uint32_t, std::string> deflateInto(std::string& out, std::string_view data,
                                                      Packing packing) {
  const bool text = packing == Packing::Text;
  z_stream zs{};
  if (deflateInit2(&zs, text ? Z_DEFAULT_COMPRESSION : 1, Z_DEFLATED, -15, 8,
                   text ? Z_DEFAULT_STRATEGY : Z_HUFFMAN_ONLY) != Z_OK)
    return std::unexpected("the compressor could not start");
  const std::size_t start = out.size();
  const std::size_t bound = deflateBound(&zs, static_cast<uLong>(data.size()));
  out.resize(start + bound);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data() + start);
  zs.avail_out = static_cast<uInt>(bound);
  const int rc = deflate(&zs, Z_FINISH);
  const std::size_t written = bound - zs.avail_out;
  deflateEnd(&zs);
  out.resize(start + written);
  if (rc != Z_STREAM_END) return std::unexpected("the compressor failed");
  return static_cast<std::uint32_t>(written);
}

}  // namespace

std::expected<std::string, std::string> zipArchive(const std::vector<ZipEntry>& entries) {
  if (entries.size() > kMaxEntries) return std::unexpected("too many entries for the archive");
  std::size_t total = 0;
  for (const auto& e : entries) {
    total += e.data.size() + e.name.size();
    if (e.name.size() > 0xFFFF || total > kEntryLimit)
      return std::unexpected("the archive would be too large");
  }

  std::string out;
  out.reserve(total + total / 64 + entries.size() * 128 + 64);
  std::vector<Written> written;
  written.reserve(entries.size());
  for (const auto& e : entries) {
    Written w{};
    w.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    w.size = static_cast<std::uint32_t>(e.data.size());
    w.offset = static_cast<std::uint32_t>(out.size());
    put32(out, kLocalSignature);
    putCommon(out, e, w);
    out += e.name;
    auto compressed = deflateInto(out, e.data, e.packing);
    if (!compressed) return std::unexpected(compressed.error());
    w.compressed = *compressed;
    patch32(out, w.offset + 18, w.compressed);
    written.push_back(w);
  }

  const std::size_t directory = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    put32(out, kCentralSignature);
    put16(out, kVersion);  // made by: MS-DOS attributes, version 2.0
    putCommon(out, entries[i], written[i]);
    put16(out, 0);  // comment
    put16(out, 0);  // disk number
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, written[i].offset);
    out += entries[i].name;
  }
  const std::size_t directorySize = out.size() - directory;
  if (out.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected("the archive would be too large");

  put32(out, kEndSignature);
  put16(out, 0);  // this disk
  put16(out, 0);  // disk of the directory
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directorySize));
  put32(out, static_cast<std::uint32_t>(directory));
  put16(out, 0);  // comment
  return out;
}

}  // namespace docx
