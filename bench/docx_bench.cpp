// Measures makeDocx on a large document (1000 blocks, 20 pictures of 100 KB)
// and compares the file's size with the same document saved by LibreOffice.
// Prints one figure a line: name, value, unit.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "docx/model.h"
#include "docx/package.h"
#include "docx/zip.h"

namespace {

void put32(std::string& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A real PNG of random pixels: it does not compress, like a photo or a logo
// that is already compressed. 184 x 184 RGB is about 100 KB.
std::string noisePng(std::mt19937& rng, int side) {
  std::string raw;
  for (int y = 0; y < side; ++y) {
    raw.push_back('\0');
    for (int x = 0; x < side * 3; ++x) raw.push_back(static_cast<char>(rng()));
  }
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
  packed.resize(size);
  std::string ihdr;
  put32(ihdr, side);
  put32(ihdr, side);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

std::string base64(const std::string& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(in[i]) << 16 |
                      static_cast<unsigned char>(in[i + 1]) << 8 |
                      static_cast<unsigned char>(in[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out.push_back(abc[n >> k & 63]);
  }
  if (i < in.size()) {
    std::uint32_t n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    out.push_back(abc[n >> 18 & 63]);
    out.push_back(abc[n >> 12 & 63]);
    out.push_back(i + 1 < in.size() ? abc[n >> 6 & 63] : '=');
    out.push_back('=');
  }
  return out;
}

docx::DocRun text(std::string s, bool bold = false) {
  docx::DocRun r;
  r.text = std::move(s);
  r.b = bold;
  return r;
}

// 1000 blocks: every fifth a table of 6 rows by 4 cells, the rest paragraphs
// of Hebrew text, with 20 pictures spread among them.
std::vector<docx::DocBlock> sample() {
  std::mt19937 rng(7);
  std::vector<docx::DocBlock> blocks;
  int pictures = 0;
  for (int i = 0; i < 1000; ++i) {
    docx::DocBlock b;
    if (i % 5 == 4) {
      b.t = "table";
      b.head = true;
      for (int r = 0; r < 6; ++r) {
        auto& row = b.rows.emplace_back();
        for (int c = 0; c < 4; ++c)
          row.push_back({{{text("תא " + std::to_string(r) + "/" + std::to_string(c))}}, "EEEEEE"});
      }
    } else {
      b.t = i % 50 == 0 ? "h1" : "p";
      b.runs = {text("פסקה מספר " + std::to_string(i) + ": "),
                text("טקסט מודגש עם תוכן בעברית ", true),
                text("ועוד מעט מילים כדי למלא את השורה.")};
      if (i % 50 == 1 && pictures < 20) {
        docx::DocRun pic;
        pic.img = "data:image/png;base64," + base64(noisePng(rng, 184));
        pic.w = 120;
        b.runs.push_back(pic);
        ++pictures;
      }
    }
    blocks.push_back(std::move(b));
  }
  return blocks;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double medianMs(int runs, F f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return median(times);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const auto blocks = sample();
  std::string bytes;
  const double make = medianMs(
      31, [&] { bytes = docx::makeDocx("בדיקה", "קרדיט", blocks, "Pelmora · Korvid").value(); });
  std::printf("docx_make_median %.2f ms\n", make);
  std::printf("docx_file_size %zu bytes\n", bytes.size());

  // What the packing of the pictures costs: 20 pictures of 100 KB alone.
  std::mt19937 rng(9);
  std::vector<std::string> pics;
  for (int i = 0; i < 20; ++i) pics.push_back(noisePng(rng, 184));
  for (auto [name, packing] : {std::pair{"text", docx::Packing::Text},
                               std::pair{"compressed", docx::Packing::Compressed}}) {
    std::vector<docx::ZipEntry> entries;
    for (const auto& p : pics) entries.push_back({"p.png", p, packing});
    std::size_t size = 0;
    const double ms = medianMs(15, [&] { size = docx::zipArchive(entries).value().size(); });
    std::printf("docx_pictures_packed_as_%s_median %.2f ms\n", name, ms);
    std::printf("docx_pictures_packed_as_%s_size %zu bytes\n", name, size);
  }

  // The same document saved again by LibreOffice.
  const fs::path dir = fs::temp_directory_path() / "pelmora-docx-bench";
  fs::remove_all(dir);
  fs::create_directories(dir / "lo");
  const fs::path ours = dir / "bench.docx";
  std::ofstream(ours, std::ios::binary) << bytes;
  const std::string command = "soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                              " --headless --convert-to docx --outdir " + (dir / "lo").string() +
                              " " + ours.string() + " >/dev/null 2>&1";
  if (std::system(command.c_str()) == 0 && fs::exists(dir / "lo" / "bench.docx")) {
    const auto theirs = fs::file_size(dir / "lo" / "bench.docx");
    std::printf("docx_libreoffice_size %ju bytes\n", static_cast<std::uintmax_t>(theirs));
    std::printf("docx_size_vs_libreoffice %.3f ratio\n",
                static_cast<double>(bytes.size()) / static_cast<double>(theirs));
  } else {
    std::printf("docx_libreoffice_size unavailable\n");
  }
  fs::remove_all(dir);
  return 0;
}
