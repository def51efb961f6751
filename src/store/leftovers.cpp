// Finding and removing what a run that ended mid-write left behind.
#include "store/leftovers.h"

#include <system_error>

#include "base/text.h"
#include "platform/platform.h"

namespace store {
namespace {

namespace fs = std::filesystem;

}  // namespace

bool isTemporaryName(std::string_view name) {
  constexpr std::string_view kTail = ".tmp";
  // At least one character of the file's own name, a dot, the digits, ".tmp".
  if (name.size() < 1 + 1 + 16 + kTail.size() || !name.ends_with(kTail)) return false;
  const std::size_t digits = name.size() - kTail.size() - 16;
  return name[digits - 1] == '.' && base::text::isLowerHex(name.substr(digits, 16));
}

bool isExportPartName(std::string_view name) {
  constexpr std::string_view kPart = ".pdf.part.pdf";
  if (name.size() > kPart.size() && name.ends_with(kPart)) return true;
  if (!isTemporaryName(name)) return false;
  const std::string_view file = name.substr(0, name.size() - 1 - 16 - 4);
  return file.size() > kPart.size() && file.ends_with(kPart);
}

Removed removeLeftovers(const fs::path& folder, bool (*ours)(std::string_view),
                        std::chrono::seconds age) {
  Removed removed;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  const auto before = fs::file_time_type::clock::now() - age;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    if (!ours(platform::pathText(path.filename()))) continue;
    std::error_code fileEc;
    // Never through a link, never a folder or a FIFO.
    if (fs::symlink_status(path, fileEc).type() != fs::file_type::regular) continue;
    const auto written = fs::last_write_time(path, fileEc);
    if (fileEc || written > before) continue;
    const auto size = fs::file_size(path, fileEc);
    if (fs::remove(path, fileEc) && !fileEc) {
      ++removed.files;
      removed.bytes += size;
    }
  }
  return removed;
}

}  // namespace store
