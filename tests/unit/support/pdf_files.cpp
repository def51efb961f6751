// PDF files for the packer's tests: files built as the browser writes them, and a packed
// file's objects read back through its cross-reference stream.
#include "support/pdf_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <regex>
#include <sstream>
#include <vector>

namespace pdf_files {

std::string deflated(std::string_view in) {
  std::string out(compressBound(static_cast<uLong>(in.size())), '\0');
  uLongf size = static_cast<uLongf>(out.size());
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
           static_cast<uLong>(in.size()));
  return out.substr(0, size);
}

std::string inflated(std::string_view in) {
  std::string out(1 << 20, '\0');
  uLongf size = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size())),
            Z_OK);
  out.resize(size);
  return out;
}

std::string build(const std::map<int, Obj>& objects, const std::string& trailer) {
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::map<int, size_t> at;
  for (const auto& [n, o] : objects) {
    at[n] = out.size();
    out += std::to_string(n) + " 0 obj\n" + o.value;
    if (o.stream) out += " stream\n" + o.data + "\nendstream";
    out += "\nendobj\n";
  }
  const int size = objects.rbegin()->first + 1;
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  for (int n = 1; n < size; ++n) {
    char line[21];
    if (at.count(n))
      snprintf(line, sizeof line, "%010zu 00000 n \n", at[n]);
    else
      snprintf(line, sizeof line, "0000000000 00000 f \n");
    out += line;
  }
  out += "trailer\n" + trailer + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

Obj streamObj(const std::string& dict, const std::string& plain) {
  const std::string data = deflated(plain);
  return Obj{"<<" + dict + "/Filter /FlateDecode\n/Length " + std::to_string(data.size()) + ">>",
             data, true};
}

std::map<int, Read> readBack(const std::string& pdf, std::string* trailer) {
  std::map<int, Read> out;
  const size_t sx = pdf.rfind("startxref\n");
  EXPECT_NE(sx, std::string::npos);
  const size_t at = std::stoul(pdf.substr(sx + 10));
  // A stream object at an offset: its dictionary and inflated data.
  auto streamAt = [&](size_t off, int n) {
    const std::string head = std::to_string(n) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(off, head.size(), head), 0) << "object " << n << " at " << off;
    const size_t s = pdf.find(" stream\n", off);
    const std::string dict = pdf.substr(off + head.size(), s - off - head.size());
    std::smatch m;
    EXPECT_TRUE(std::regex_search(dict, m, std::regex("/Length (\\d+)")));
    const std::string raw = pdf.substr(s + 8, std::stoul(m[1]));
    EXPECT_EQ(pdf.compare(s + 8 + raw.size(), 11, "\nendstream\n"), 0);
    return Read{dict, inflated(raw)};
  };
  std::smatch m;
  const std::string head = pdf.substr(at, 200);
  EXPECT_TRUE(std::regex_search(head, m, std::regex("^(\\d+) 0 obj\n")));
  Read xref = streamAt(at, std::stoi(m[1]));
  *trailer = xref.value;
  EXPECT_NE(xref.value.find("/Type /XRef"), std::string::npos);
  EXPECT_NE(xref.value.find("/W [1 4 2]"), std::string::npos);
  std::map<int, std::vector<int>> packedIn;
  for (size_t i = 0; i + 7 <= xref.data.size(); i += 7) {
    const auto* e = reinterpret_cast<const unsigned char*>(xref.data.data() + i);
    const int n = static_cast<int>(i / 7);
    const uint32_t f2 = (e[1] << 24) | (e[2] << 16) | (e[3] << 8) | e[4];
    const uint32_t f3 = (e[5] << 8) | e[6];
    if (e[0] == 1) out[n] = streamAt(f2, n);
    if (e[0] == 2) packedIn[static_cast<int>(f2)].push_back(n);
    if (e[0] == 0 && n == 0) {
      EXPECT_EQ(f3, 65535u);
    }
  }
  for (const auto& [sn, members] : packedIn) {
    const Read& s = out.at(sn);
    EXPECT_NE(s.value.find("/Type /ObjStm"), std::string::npos);
    std::smatch f;
    EXPECT_TRUE(std::regex_search(s.value, f, std::regex("/N (\\d+) /First (\\d+)")));
    const size_t first = std::stoul(f[2]);
    std::istringstream index(s.data.substr(0, first));
    std::vector<std::pair<int, size_t>> entries;
    int num;
    size_t off;
    while (index >> num >> off) entries.emplace_back(num, off);
    EXPECT_EQ(entries.size(), std::stoul(f[1]));
    for (size_t k = 0; k < entries.size(); ++k) {
      const size_t b = first + entries[k].second;
      const size_t e = k + 1 < entries.size() ? first + entries[k + 1].second : s.data.size();
      std::string value = s.data.substr(b, e - b);
      while (!value.empty() && value.back() == '\n') value.pop_back();
      out[entries[k].first] = Read{value, ""};
    }
    for (int n : members) EXPECT_TRUE(out.count(n)) << n;
  }
  return out;
}

}  // namespace pdf_files
