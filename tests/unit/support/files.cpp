#include "support/files.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view tag) {
  static std::atomic<unsigned> counter{0};
  const unsigned salt = std::random_device{}();
  path_ = fs::temp_directory_path() / ("pelmora-" + std::string(tag) + "-" + std::to_string(salt) +
                                       "-" + std::to_string(counter++));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void spit(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string sourceFile(std::string_view relative) {
  return slurp(fs::path(PELMORA_SOURCE_DIR) / fs::path(std::string(relative)));
}

}  // namespace testing_support
