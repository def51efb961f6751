// The saved data document, the draft and the daily backups, in the host's
// config folder. One store per host; it takes its own locks.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/files.h"

namespace store {

class Log;

// How many daily backups are kept.
inline constexpr std::size_t kBackupsKept = 40;

// Deletes the smallest "data-" names in the folder until `keep` remain; other
// names are left alone. Failures (to list, to delete) are ignored.
void trimBackups(const std::filesystem::path& folder, std::size_t keep = kBackupsKept);

struct BackupEntry {
  std::string day;  // the name without "data-" and ".json"
  std::uintmax_t size = 0;
  std::int64_t time = 0;  // last written, ms since 1970 (UTC); 0 when unknown
};
// The "data-*.json" backups, newest first; empty when the folder cannot be listed.
std::vector<BackupEntry> listBackups(const std::filesystem::path& folder);

struct BackupFile {
  std::string name;  // the file's name in its folder
  std::uintmax_t size = 0;
  std::int64_t time = 0;  // last written, ms since 1970 (UTC); 0 when unknown
};
// The backup files directly in `folder` (plain files ending in `extension`, the
// extension of the backup files written for the user, in any case), last written
// first; empty when it cannot be listed.
std::vector<BackupFile> listBackupFiles(const std::filesystem::path& folder,
                                        std::string_view extension);
// The backup file `name` of `folder`, when the name is one file of that folder
// (no separators, no parent), it ends in `extension` and it holds whole JSON; a
// UTF-8 byte-order mark is left out.
std::optional<std::string> readBackupFile(const std::filesystem::path& folder,
                                          std::string_view name, std::string_view extension);

class DataStore {
 public:
  // A daily backup that cannot be written is not the save's failure; it goes
  // to `log` when there is one.
  explicit DataStore(std::filesystem::path configDir, Log* log = nullptr);

  // BadInput for a body without a JSON value; otherwise WriteFailed, or what
  // the user can do about it where the system says.
  using SaveError = Failure;

  // Stores the first JSON value of `body` as data.json, byte for byte, and on
  // the first save of a local day also as that day's backup. A data.json that
  // is damaged (unreadable, or not JSON) is first moved aside under a dated
  // name ("data-damaged-YYYY-MM-DD-HHMMSS.json" in the config folder), never
  // replaced nor deleted by us.
  std::expected<void, SaveError> saveData(std::string_view body);
  // Replaces draft.json with the bytes (one JSON value).
  std::expected<void, Failure> saveDraft(std::string_view bytes);

  // A stored document as read: its JSON text ("null" when it is missing or
  // damaged), and why a file that is there could not be used.
  struct Stored {
    std::string json = "null";
    enum class Problem { None, Unreadable, NotJson } problem = Problem::None;
    std::string detail;  // the platform's text for an unreadable file
  };
  // A UTF-8 byte-order mark before the document (as Notepad writes) is
  // accepted and left out of the text.
  Stored data() const;
  Stored draft() const;

  std::vector<BackupEntry> backups() const { return listBackups(backupDir_); }
  // The backup of a day (YYYY-MM-DD), when it exists and is whole JSON.
  std::optional<std::string> backup(std::string_view day) const;

 private:
  std::filesystem::path backupPath(std::string_view day) const;

  const std::filesystem::path dataPath_;
  const std::filesystem::path draftPath_;
  const std::filesystem::path backupDir_;
  Log* const log_;
  // Whether data.json was looked at for damage since this store began; once
  // we have written it, it is ours and whole.
  bool dataChecked_ = false;
  // Guards data.json, the daily backup and the trimming of backups.
  std::mutex dataLock_;
  // Draft saves share one temporary file, so they take turns too.
  std::mutex draftLock_;
};

}  // namespace store
