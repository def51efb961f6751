// The pieces of a 10 MB save and of /api/state inside the host, one figure a
// line (name value unit): where the time of the HTTP figures goes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/files.h"
#include "store/files.h"

namespace {

double medianMs(const std::function<void()>& f, int runs = 15) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

std::string bigDocument() {
  std::string doc = "{\"v\":1,\"cur\":0,\"designs\":[";
  for (int i = 0; doc.size() < 10'000'000; ++i) {
    if (i) doc += ',';
    doc += "{\"kind\":\"card\",\"name\":\"\xD7\xA2\xD7\x99\xD7\xA6\xD7\x95\xD7\x91 " +
           std::to_string(i) + "\",\"lines\":[\"\xD7\xA9\xD7\x9D\",\"050-0000000\",\"" +
           std::string(400, 'x') + "\"],\"w\":85.5,\"h\":54,\"pad\":1.50}";
  }
  return doc + "]}";
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  std::string doc = bigDocument();
  fs::path dir = fs::temp_directory_path() / "pelmora-storage-bench";
  fs::create_directories(dir);
  fs::path file = dir / "data.json";

  std::printf("storage_bench_size %.2f MB\n", doc.size() / 1e6);
  std::printf("storage_bench_parse_first %.1f ms\n",
              medianMs([&] { (void)base::json::parseFirst(doc); }));
  std::printf("storage_bench_is_valid %.1f ms\n",
              medianMs([&] { (void)base::json::isValid(doc); }));
  std::printf("storage_bench_first_value %.1f ms\n",
              medianMs([&] { (void)base::json::firstValue(doc); }));
  std::printf("storage_bench_compact %.1f ms\n", medianMs([&] { (void)base::json::compact(doc); }));
  // The baseline: the same bytes into a new file, flushed (as dd conv=fsync).
  int n = 0;
  double plain = medianMs(
      [&] { (void)platform::createNew(dir / ("plain" + std::to_string(n++)), doc, false); });
  double safe = medianMs([&] { (void)store::writeFileSafe(file, doc); });
  std::printf("storage_bench_write_durable %.1f ms\n", plain);
  std::printf("storage_bench_write_file_safe %.1f ms %.2fx\n", safe, safe / plain);
  std::printf("storage_bench_read_file %.1f ms\n",
              medianMs([&] { (void)platform::readFile(file); }));
  std::error_code ec;
  fs::remove_all(dir, ec);
}
