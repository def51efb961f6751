// The user's preferences (terms accepted, announcements seen) and their store.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace app {

struct Prefs {
  bool accepted = false;
  std::map<std::string, bool> seen;
};

// The file's exact text for a record (also used by tests).
std::string encodePrefs(bool accepted, const std::map<std::string, bool>& seen);
// Decodes over the defaults; members of a wrong type are skipped.
Prefs decodePrefs(std::string_view text);

// prefs.json under one lock: every read, and every read-change-write as one
// step, so that two windows changing different marks lose neither.
class PrefsStore {
 public:
  explicit PrefsStore(std::filesystem::path file);

  // Never fails: a missing or broken file gives the defaults.
  Prefs load() const;
  // Reads the record, lets `change` edit it and writes it back, all under the
  // lock. The error text is the platform's.
  std::expected<void, std::string> update(const std::function<void(Prefs&)>& change);

 private:
  Prefs read() const;

  const std::filesystem::path file_;
  mutable std::mutex lock_;
};

}  // namespace app
