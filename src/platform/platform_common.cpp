// The parts of the platform layer that are the same on every system.
#include "platform/platform.h"

namespace platform {

std::filesystem::path u8path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string pathText(const std::filesystem::path& p) {
  auto s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The rules of the Windows command-line parser, in reverse: an argument that is
// empty or holds a blank, tab or quote is quoted; a quote inside is escaped;
// backslashes are doubled only where they come before a quote (or the end).
std::string windowsCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t n = 0; n < args.size(); ++n) {
    const std::string& a = args[n];
    if (n) line += ' ';
    if (!a.empty() && a.find_first_of(" \t\"\n\v") == std::string::npos) {
      line += a;
      continue;
    }
    line += '"';
    std::size_t slashes = 0;
    for (char c : a) {
      if (c == '\\') {
        ++slashes;
        continue;
      }
      if (c == '"') {
        line.append(slashes * 2 + 1, '\\');
      } else {
        line.append(slashes, '\\');
      }
      slashes = 0;
      line += c;
    }
    line.append(slashes * 2, '\\');
    line += '"';
  }
  return line;
}

}  // namespace platform
