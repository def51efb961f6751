// What a run that ended in the middle of a write leaves behind: the temporary
// files of saves (written beside the file, then renamed over it) and the
// half-made files of exports. Found by their names and their age only, so that
// nothing of the user's, and nothing another running copy is still writing, goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace store {

// A file not written for this long belongs to no running write: a save renames
// its temporary file within seconds, and an export ends within its time limit.
inline constexpr std::chrono::minutes kLeftoverAge{10};

// "<name>.<16 lowercase hexadecimal digits>.tmp": writeTemporary's names.
bool isTemporaryName(std::string_view name);
// "<name>.pdf.part.pdf", and a temporary file of it: a PDF export's file while
// the browser writes it and while it is packed.
bool isExportPartName(std::string_view name);

struct Removed {
  std::size_t files = 0;
  std::uintmax_t bytes = 0;
};

// Removes the regular files right in `folder` (not in folders below it) whose
// names `ours` accepts and that were last written more than `age` ago. A folder
// that cannot be listed, or a file that cannot be removed, is passed over.
Removed removeLeftovers(const std::filesystem::path& folder, bool (*ours)(std::string_view),
                        std::chrono::seconds age = kLeftoverAge);

}  // namespace store
