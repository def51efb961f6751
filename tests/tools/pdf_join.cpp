// Packs the browser's PDF files into one, as the PDF export does with the parts of a job it
// printed in parts (pdf::pack): usage pdf_join OUT PART... ; one part is packed alone. On
// a refusal it writes nothing, prints the reason and ends with 1.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pack.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT PART...\n", argv[0]);
    return 2;
  }
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: not read\n", argv[i]);
      return 2;
    }
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::vector<std::string_view> parts(files.begin(), files.end());
  auto packed = pdf::pack(std::span<const std::string_view>(parts));
  if (!packed) {
    std::fprintf(stderr, "%s\n", packed.error().c_str());
    return 1;
  }
  std::ofstream(argv[1], std::ios::binary) << *packed;
  return 0;
}
