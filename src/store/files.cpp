// Safe replacement of the host's files, and the naming and writing of files made
// for the user.
#include "store/files.h"

#include <array>
#include <string>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace store {
namespace {

namespace fs = std::filesystem;

bool isForbidden(char32_t c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' ||
         c == '|' || c == '?' || c == '*';
}

// Unicode white space (the property White_Space, as strings are split by words).
bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

char32_t asciiUpper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Windows opens a device, not a file, for these names, whatever follows the
// first dot: "con.txt.json" is the console. Returns the length of the device
// word at the start of the name, or 0.
std::size_t deviceWordLength(const std::u32string& name) {
  std::size_t stem = name.find(U'.');
  if (stem == std::u32string::npos) stem = name.size();
  while (stem > 0 && name[stem - 1] == U' ') --stem;  // "nul .txt" is NUL as well
  std::u32string word;
  for (std::size_t i = 0; i < stem; ++i) word += asciiUpper(name[i]);
  static const std::array<std::u32string_view, 4> kPlain = {U"CON", U"PRN", U"AUX", U"NUL"};
  for (auto device : kPlain) {
    if (word == device) return stem;
  }
  if (word.size() == 4 && (word.starts_with(U"COM") || word.starts_with(U"LPT"))) {
    char32_t d = word[3];
    // Windows also reserves the superscript digits 1 to 3 (and 0).
    if ((d >= '0' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3) return stem;
  }
  return 0;
}

fs::path candidate(const fs::path& folder, std::string_view base, std::string_view extension,
                   long long n) {
  std::string name(base);
  if (n > 1) name += " (" + std::to_string(n) + ")";
  name += extension;
  return folder / platform::u8path(name);
}

// The first free candidate numbered n or later: freePath's search, resumable
// when a name was taken between the look and the create.
fs::path freeFrom(const fs::path& folder, std::string_view base, std::string_view extension,
                  long long& n) {
  for (;; ++n) {
    fs::path path = candidate(folder, base, extension, n);
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    if (st.type() == fs::file_type::not_found) return path;
    // A status that cannot be read ends the search: the write then reports why.
    if (ec || st.type() == fs::file_type::none) return path;
  }
}

}  // namespace

Failure failureOf(const platform::FileError& error) {
  using Cause = platform::FileError::Cause;
  using enum Failure::Kind;
  switch (error.cause) {
    case Cause::DiskFull:
      return {DiskFull, error.text};
    case Cause::Denied:
      return {Denied, error.text};
    case Cause::ReadOnly:
      return {ReadOnly, error.text};
    case Cause::Other:
      break;
  }
  return {WriteFailed, error.text};
}

std::expected<fs::path, Failure> writeTemporary(const fs::path& path, std::string_view bytes) {
  if (auto made = platform::makeDirs(path.parent_path()); !made)
    return std::unexpected(Failure{Failure::Kind::WriteFailed, made.error()});
  // A name nobody can guess, created exclusively: a file or link planted
  // beside ours never receives the bytes, and two writers never share one.
  for (;;) {
    unsigned char random[8];
    if (!platform::randomBytes(random, sizeof random))
      return std::unexpected(Failure{Failure::Kind::WriteFailed, "no random source"});
    std::string suffix = ".";
    for (unsigned char b : random) {
      suffix += "0123456789abcdef"[b >> 4];
      suffix += "0123456789abcdef"[b & 15];
    }
    fs::path temporary = path;
    temporary += suffix + ".tmp";
    auto written = platform::createNew(temporary, bytes, false);
    if (written) return temporary;
    if (!written.error().exists) return std::unexpected(failureOf(written.error()));
  }
}

void discardTemporary(const fs::path& temporary) {
  std::error_code ignored;
  fs::remove(temporary, ignored);
}

std::expected<void, Failure> commitTemporary(const fs::path& temporary, const fs::path& path) {
  auto renamed = platform::replaceFile(temporary, path);
  if (renamed) return {};
  discardTemporary(temporary);
  return std::unexpected(Failure{Failure::Kind::WriteFailed, renamed.error()});
}

std::expected<void, Failure> writeFileSafe(const fs::path& path, std::string_view bytes) {
  auto temporary = writeTemporary(path, bytes);
  if (!temporary) return std::unexpected(temporary.error());
  return commitTemporary(*temporary, path);
}

std::string safeName(std::string_view name, std::string_view fallback) {
  std::vector<char32_t> in = base::text::decodeUtf8(name);
  // 1. Every run of forbidden characters becomes one space.
  std::u32string s;
  for (std::size_t i = 0; i < in.size();) {
    if (!isForbidden(in[i])) {
      s += in[i++];
      continue;
    }
    while (i < in.size() && isForbidden(in[i])) ++i;
    s += U' ';
  }
  // 2, 3. Trim, and every inner run of white space becomes one space.
  std::u32string words;
  for (std::size_t i = 0; i < s.size();) {
    if (isSpace(s[i])) {
      while (i < s.size() && isSpace(s[i])) ++i;
      if (!words.empty() && i < s.size()) words += U' ';
      continue;
    }
    words += s[i++];
  }
  // 4. Trailing dots and spaces go; leading dots stay.
  while (!words.empty() && (words.back() == U'.' || words.back() == U' ')) words.pop_back();
  // 5. At most 60 characters.
  if (words.size() > 60) words.resize(60);
  if (words.empty()) return std::string(fallback);
  if (std::size_t device = deviceWordLength(words))
    words.insert(words.begin() + static_cast<std::ptrdiff_t>(device), U'_');
  std::string out;
  for (char32_t c : words) base::text::appendUtf8(out, c);
  return out;
}

fs::path freePath(const fs::path& folder, std::string_view base, std::string_view extension) {
  long long n = 1;
  return freeFrom(folder, base, extension, n);
}

namespace {

// Tries `place` on each free name in turn (base.ext, "base (2).ext", ...) until
// it succeeds, or fails for another reason than the name being taken meanwhile.
template <class Place>
std::expected<fs::path, Failure> firstFreeName(const fs::path& folder, std::string_view base,
                                               std::string_view extension, Place place) {
  for (long long n = 1;; ++n) {
    fs::path path = freeFrom(folder, base, extension, n);
    auto done = place(path);
    if (done) return path;
    if (!done.error().exists) return std::unexpected(failureOf(done.error()));
  }
}

}  // namespace

std::expected<fs::path, Failure> writeNewFile(const fs::path& folder, std::string_view base,
                                              std::string_view extension, std::string_view bytes) {
  return firstFreeName(folder, base, extension,
                       [&](const fs::path& path) { return platform::createNew(path, bytes); });
}

std::expected<fs::path, Failure> publishFile(const fs::path& temporary, const fs::path& folder,
                                             std::string_view base, std::string_view extension) {
  return firstFreeName(folder, base, extension,
                       [&](const fs::path& path) { return platform::moveNew(temporary, path); });
}

}  // namespace store
