// PDF packing, and the host's other steps after the browser has written its file, on
// browser-written files: the file read, pdf::pack, the packed file written beside it
// (flushed) and renamed over it, then published into another folder by one rename, as an
// export does. Usage: pdf_pack_bench RUNS FILE... ; prints one figure a line: name value
// unit (medians). A FILE of the form a.pdf+b.pdf+... is a job the browser printed in parts,
// which are joined into one packed file (its _in figure is the parts' sizes together). With
// PACKED=folder in the environment, each packed file is also written there under its name
// (a joined one under its first part's).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "pdf/pack.h"
#include "platform/files.h"
#include "store/files.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS FILE...\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  const fs::path work =
      fs::temp_directory_path() / ("pelmora-pack-bench-" + std::to_string(::getpid()));
  const fs::path parts = work / "exports", output = work / "output";
  fs::create_directories(parts);
  fs::create_directories(output);
  int status = 0;
  for (int f = 2; f < argc && status == 0; ++f) {
    std::vector<double> read, pack, write, publish;
    std::vector<std::string> pdfs;
    std::string packed;
    size_t in = 0;
    const std::string arg = argv[f];
    const fs::path file = parts / "export-0.part";  // the first part, replaced by the packed file
    for (int r = 0; r < runs && status == 0; ++r) {
      // The browser's files, where the export finds them.
      pdfs.clear();
      in = 0;
      double reading = 0;
      for (size_t from = 0; from <= arg.size() && status == 0;) {
        const size_t to = std::min(arg.find('+', from), arg.size());
        const fs::path name = arg.substr(from, to - from);
        from = to + 1;
        const fs::path part = parts / ("export-" + std::to_string(pdfs.size()) + ".part");
        fs::copy_file(name, part, fs::copy_options::overwrite_existing);
        auto t = Clock::now();
        auto bytes = platform::readFile(part);
        reading += since(t);
        if (!bytes) {
          std::fprintf(stderr, "%s: %s\n", name.c_str(), bytes.error().c_str());
          status = 1;
          break;
        }
        in += bytes->size();
        pdfs.push_back(std::move(*bytes));
      }
      if (status) break;
      read.push_back(reading);
      const std::vector<std::string_view> views(pdfs.begin(), pdfs.end());
      auto t = Clock::now();
      auto out = views.size() == 1 ? pdf::pack(views[0])
                                   : pdf::pack(std::span<const std::string_view>(views));
      pack.push_back(since(t));
      if (!out) {
        std::fprintf(stderr, "%s: not packed: %s\n", argv[f], out.error().c_str());
        status = 1;
        break;
      }
      packed = std::move(*out);
      t = Clock::now();
      auto temporary = store::writeTemporary(file, packed);
      const bool written = temporary && store::commitTemporary(*temporary, file);
      write.push_back(since(t));
      t = Clock::now();
      auto published = written
                           ? store::publishFile(file, output, "bench", ".pdf")
                           : std::expected<fs::path, store::Failure>(std::unexpected(
                                 store::Failure{store::Failure::Kind::WriteFailed, "unwritten"}));
      publish.push_back(since(t));
      if (!published) {
        std::fprintf(stderr, "%s: not published: %s\n", argv[f], published.error().cause.c_str());
        status = 1;
        break;
      }
      fs::remove(*published);
    }
    if (status) break;
    std::printf("pack_%d %.1f ms\npack_%d_in %.1f KB\npack_%d_out %.1f KB\n", f - 1, median(pack),
                f - 1, in / 1024.0, f - 1, packed.size() / 1024.0);
    std::printf(
        "pack_%d_read %.2f ms\npack_%d_write_flush_rename %.2f ms\npack_%d_publish %.2f ms\n",
        f - 1, median(read), f - 1, median(write), f - 1, median(publish));
    if (const char* folder = std::getenv("PACKED")) {
      const std::string name = arg.substr(0, arg.find('+'));
      std::ofstream(std::string(folder) + "/" + name.substr(name.find_last_of('/') + 1),
                    std::ios::binary)
          << packed;
    }
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return status;
}
