// Fuzzes the PDF packer (pdf::pack). The first byte of an input chooses how the rest is
// used:
//  - even: the rest is the whole file, as the browser would hand it over;
//  - odd: the rest is up to three parts separated by "\n%%\n" (a page's content, the
//    content of the form that page draws, and the ToUnicode map of the form's font),
//    which go deflated into a well-formed file of the shape the browser writes, so that
//    the content, font and page rewriting see arbitrary streams the packer accepts.
//
// With the second bit set, the file's font is named for its text to be written anew.
//
// With the third bit set, the packer joins two files as the parts of one document: for an
// even first byte the rest cut at its first "\n%%\n" into two whole files; for an odd one
// the built file and a second like it whose page and form swap their contents (the font the
// same, so that the parts share it).
//
// Checked on every input:
//  - no crash, leak or undefined behaviour (the sanitizers stop the run);
//  - a packed file opens with a PDF 1.5 (or later) header and closes with "%%EOF";
//  - a packed file is refused when packed again (it is no longer the browser's layout);
//  - two built files that each pack alone also pack joined, with the pages of both.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pack.h"

namespace {

[[noreturn]] void fail(const char* what) {
  __builtin_printf("pdf_fuzz: %s\n", what);
  std::abort();
}
#define CHECK(cond)           \
  do {                        \
    if (!(cond)) fail(#cond); \
  } while (0)

std::string deflated(std::string_view in) {
  std::string out(compressBound(static_cast<uLong>(in.size())), '\0');
  uLongf size = static_cast<uLongf>(out.size());
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
           static_cast<uLong>(in.size()));
  out.resize(size);
  return out;
}

std::string streamObject(std::string_view dict, std::string_view plain) {
  const std::string data = deflated(plain);
  return "<<" + std::string(dict) + "/Filter /FlateDecode\n/Length " + std::to_string(data.size()) +
         ">> stream\n" + data + "\nendstream";
}

// One page drawing one form whose font has the given ToUnicode map: numbered objects one
// after another, a plain table and a trailer.
std::string browserFile(std::string_view page, std::string_view form, std::string_view toUnicode) {
  const std::vector<std::string> objects = {
      "<</Type /Catalog\n/Pages 2 0 R>>",
      "<</Type /Pages\n/Kids [3 0 R]\n/Count 1>>",
      "<</Type /Page\n/Parent 2 0 R\n/MediaBox [0 0 595 842]\n"
      "/Resources <</XObject <</X5 4 0 R>>>>\n/Contents 5 0 R>>",
      streamObject("/Type /XObject\n/Subtype /Form\n/Resources <</Font <</F1 6 0 R>>>>\n"
                   "/BBox [0 0 595 842]\n/Group <</Type /Group\n/S /Transparency\n/I true>>\n",
                   form),
      streamObject("", page),
      "<</Type /Font\n/Subtype /Type0\n/BaseFont /AAAAAA+Sans\n/Encoding /Identity-H\n"
      "/DescendantFonts [8 0 R]\n/ToUnicode 7 0 R>>",
      streamObject("", toUnicode),
      "<</Type /Font\n/Subtype /CIDFontType2\n/BaseFont /AAAAAA+Sans\n"
      "/CIDSystemInfo <</Registry (Adobe)\n/Ordering (Identity)\n/Supplement 0>>\n/W [0 [500]]>>",
  };
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> at;
  for (size_t i = 0; i < objects.size(); ++i) {
    at.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : at) {
    char line[21];
    __builtin_snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<</Size " + std::to_string(objects.size() + 1) + "\n/Root 1 0 R>>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::vector<std::string_view> parts(std::string_view s, size_t most) {
  std::vector<std::string_view> out;
  constexpr std::string_view kSeparator = "\n%%\n";
  while (out.size() + 1 < most) {
    const size_t at = s.find(kSeparator);
    if (at == std::string_view::npos) break;
    out.push_back(s.substr(0, at));
    s.remove_prefix(at + kSeparator.size());
  }
  out.push_back(s);
  while (out.size() < most) out.push_back({});
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool built = data[0] & 1, joined = data[0] & 4;
  std::vector<std::string> files;
  if (built) {
    const auto p = parts(rest, 3);
    files.push_back(browserFile(p[0], p[1], p[2]));
    if (joined) files.push_back(browserFile(p[1], p[0], p[2]));
  } else if (joined) {
    for (auto part : parts(rest, 2)) files.emplace_back(part);
  } else {
    files.emplace_back(rest);
  }
  // Inputs whose first byte has its second bit set name the file's font (Sans) for its text
  // to be written anew from a table of the digits and the first letters.
  static const pdf::FontText digits = [] {
    pdf::FontText t{{"Sans"}, {}};
    for (char32_t c = 0; c < 10; ++c) {
      t.text[U'0' + c] = U'0' + c;
      t.text[U'A' + c] = U'0' + c;
      t.text[0x1D7CE + c] = U'0' + c;
    }
    return t;
  }();
  const pdf::FontText* fontText = (data[0] & 2) ? &digits : nullptr;
  const std::vector<std::string_view> views(files.begin(), files.end());
  int pages = 0;
  const auto packed = pdf::pack(
      std::span<const std::string_view>(views), nullptr,
      [&](int, int total) {
        pages = total;
        return true;
      },
      fontText);
  if (built && joined) {
    const bool alone = pdf::pack(files[0], nullptr, nullptr, fontText) &&
                       pdf::pack(files[1], nullptr, nullptr, fontText);
    CHECK(!alone || packed);
    CHECK(!packed || pages == 2);
  }
  if (!packed) return 0;
  const std::string_view out = *packed;
  CHECK(out.starts_with("%PDF-1.") && out.size() > 8 && out[7] >= '5' && out[7] <= '9');
  CHECK(out.ends_with("%%EOF\n"));
  CHECK(!pdf::pack(out));
  return 0;
}
