// The saved data document, its daily backups, the draft and backup files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/http.h"

namespace app {

// Registers /api/data, /api/draft, /api/backups, /api/backupread, /api/backupfile.
void addDataRoutes(Routes& routes);

// How many daily backups are kept.
inline constexpr std::size_t kBackupsKept = 40;

// Deletes the smallest "data-" names in the folder until `keep` remain; other
// names are left alone. Failures (to list, to delete) are ignored.
void trimBackups(const std::filesystem::path& folder, std::size_t keep = kBackupsKept);

struct BackupEntry {
  std::string day;  // the name without "data-" and ".json"
  std::uintmax_t size = 0;
};
// The "data-*.json" backups, newest first; empty when the folder cannot be listed.
std::vector<BackupEntry> listBackups(const std::filesystem::path& folder);

}  // namespace app
