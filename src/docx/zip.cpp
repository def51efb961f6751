// The ZIP container (local headers, central directory, end record) around
// zlib's raw Deflate streams.
#include "docx/zip.h"

#include <zlib.h>

#include <algorithm>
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
constexpr std::size_t kMaxEntries = 0xFFFF;
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
// zlib counts in 32 bits: pieces are handed over in slices no larger.
constexpr std::size_t kSlice = std::size_t{1} << 30;
// What deflate() is given to write into at a time.
constexpr std::size_t kOutChunk = std::size_t{64} << 10;

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

// The fields that the local header and the central directory share, from the
// version needed to the extra field's length.
void putCommon(std::string& out, std::string_view name, std::uint32_t crc, std::uint32_t size,
               std::uint32_t compressed) {
  put16(out, kVersion);
  put16(out, kUtf8Names);
  put16(out, kDeflate);
  put16(out, 0);  // time
  put16(out, 0);  // date
  put32(out, crc);
  put32(out, compressed);
  put32(out, size);
  put16(out, static_cast<std::uint16_t>(name.size()));
  put16(out, 0);  // extra field
}

}  // namespace

struct Deflater::State {
  z_stream zs{};
  bool ready = false;
};

Deflater::Deflater(Packing packing) : state_(new State) {
  const bool text = packing == Packing::Text;
  state_->ready = deflateInit2(&state_->zs, text ? Z_DEFAULT_COMPRESSION : 1, Z_DEFLATED, -15, 8,
                               text ? Z_DEFAULT_STRATEGY : Z_HUFFMAN_ONLY) == Z_OK;
}

Deflater::~Deflater() {
  if (state_->ready) deflateEnd(&state_->zs);
  delete state_;
}

std::expected<void, std::string> Deflater::run(std::string_view piece, bool last) {
  if (!state_->ready) return std::unexpected("the compressor could not start");
  z_stream& zs = state_->zs;
  do {
    const std::size_t slice = std::min(piece.size(), kSlice);
    // (zlib answers a null buffer with the initial value: an empty piece is skipped.)
    if (slice > 0)
      out_.crc = static_cast<std::uint32_t>(
          crc32(out_.crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(slice)));
    out_.size += slice;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    zs.avail_in = static_cast<uInt>(slice);
    piece.remove_prefix(slice);
    const int flush = last && piece.empty() ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    // Until zlib has taken the slice (and, at the end, written all it holds).
    do {
      const std::size_t start = out_.bytes.size();
      out_.bytes.resize(start + kOutChunk);
      zs.next_out = reinterpret_cast<Bytef*>(out_.bytes.data() + start);
      zs.avail_out = static_cast<uInt>(kOutChunk);
      rc = deflate(&zs, flush);
      out_.bytes.resize(start + kOutChunk - zs.avail_out);
      if (rc == Z_STREAM_ERROR) return std::unexpected("the compressor failed");
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  } while (!piece.empty());
  return {};
}

std::expected<void, std::string> Deflater::write(std::string_view piece) {
  if (piece.empty()) return {};
  return run(piece, false);
}

std::expected<Deflated, std::string> Deflater::finish() {
  if (auto ran = run({}, true); !ran) return std::unexpected(ran.error());
  out_.bytes.shrink_to_fit();
  return std::move(out_);
}

std::expected<Deflated, std::string> deflateEntry(std::string_view data, Packing packing) {
  Deflater deflater(packing);
  if (auto wrote = deflater.write(data); !wrote) return std::unexpected(wrote.error());
  return deflater.finish();
}

std::expected<void, std::string> ZipWriter::add(std::string_view name, const Deflated& entry) {
  if (written_.size() >= kMaxEntries) return std::unexpected("too many entries for the archive");
  if (name.size() > 0xFFFF || entry.size > kMax32 ||
      out_.size() + 30 + name.size() + entry.bytes.size() > kMax32)
    return std::unexpected("the archive would be too large");
  Written w{std::string(name), entry.crc, static_cast<std::uint32_t>(entry.size),
            static_cast<std::uint32_t>(entry.bytes.size()),
            static_cast<std::uint32_t>(out_.size())};
  put32(out_, kLocalSignature);
  putCommon(out_, w.name, w.crc, w.size, w.compressed);
  out_ += name;
  out_ += entry.bytes;
  written_.push_back(std::move(w));
  return {};
}

std::expected<std::string, std::string> ZipWriter::finish() {
  const std::size_t directory = out_.size();
  for (const auto& w : written_) {
    put32(out_, kCentralSignature);
    put16(out_, kVersion);  // made by: MS-DOS attributes, version 2.0
    putCommon(out_, w.name, w.crc, w.size, w.compressed);
    put16(out_, 0);  // comment
    put16(out_, 0);  // disk number
    put16(out_, 0);  // internal attributes
    put32(out_, 0);  // external attributes
    put32(out_, w.offset);
    out_ += w.name;
  }
  const std::size_t directorySize = out_.size() - directory;
  if (out_.size() + 22 > kMax32) return std::unexpected("the archive would be too large");

  put32(out_, kEndSignature);
  put16(out_, 0);  // this disk
  put16(out_, 0);  // disk of the directory
  put16(out_, static_cast<std::uint16_t>(written_.size()));
  put16(out_, static_cast<std::uint16_t>(written_.size()));
  put32(out_, static_cast<std::uint32_t>(directorySize));
  put32(out_, static_cast<std::uint32_t>(directory));
  put16(out_, 0);  // comment
  written_.clear();
  return std::move(out_);
}

std::expected<std::string, std::string> zipArchive(const std::vector<ZipEntry>& entries) {
  if (entries.size() > kMaxEntries) return std::unexpected("too many entries for the archive");
  ZipWriter zip;
  for (const auto& e : entries) {
    auto deflated = deflateEntry(e.data, e.packing);
    if (!deflated) return std::unexpected(deflated.error());
    if (auto added = zip.add(e.name, *deflated); !added) return std::unexpected(added.error());
  }
  return zip.finish();
}

}  // namespace docx
