// PDF packing alone: the time pdf::pack takes on browser-written files, and the sizes.
// Usage: pdf_pack_bench RUNS FILE... ; prints one figure a line: name value unit. With
// PACKED=folder in the environment, each packed file is also written there under its name.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/pack.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS FILE...\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  for (int f = 2; f < argc; ++f) {
    std::ifstream in(argv[f], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string pdf = bytes.str();
    std::vector<double> ms;
    std::string packed;
    for (int r = 0; r < runs; ++r) {
      const auto t = std::chrono::steady_clock::now();
      auto out = pdf::pack(pdf);
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
      if (!out) {
        std::fprintf(stderr, "%s: not packed: %s\n", argv[f], out.error().c_str());
        return 1;
      }
      packed = std::move(*out);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("pack_%d %.1f ms\npack_%d_in %.1f KB\npack_%d_out %.1f KB\n", f - 1,
                ms[ms.size() / 2], f - 1, pdf.size() / 1024.0, f - 1, packed.size() / 1024.0);
    if (const char* folder = std::getenv("PACKED")) {
      const std::string name = argv[f];
      std::ofstream(std::string(folder) + "/" + name.substr(name.find_last_of('/') + 1),
                    std::ios::binary)
          << packed;
    }
  }
  return 0;
}
