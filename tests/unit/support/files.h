// File helpers for the unit tests: a temporary folder per test, and whole-file
// reads and writes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// A fresh, empty folder under the system's temporary folder, removed with
// everything in it when the object goes. The tag shows up in the name.
class TempDir {
 public:
  explicit TempDir(std::string_view tag = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rest) const { return path_ / rest; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::string slurp(const std::filesystem::path& file);
// Creates or replaces the file with the bytes.
void spit(const std::filesystem::path& file, std::string_view bytes);
// A file of the source tree, by its path from the repository's root.
std::string sourceFile(std::string_view relative);

}  // namespace testing_support
