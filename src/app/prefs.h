// The user's preferences (terms accepted, announcements seen) and their lock.
#pragma once

#include <expected>
#include <map>
#include <mutex>
#include <string>

namespace app {

struct Prefs {
  bool accepted = false;
  std::map<std::string, bool> seen;
};

// The prefs lock: held around every read, and from before loadPrefs until after
// savePrefs in every read-modify-write. Never held together with another lock.
std::mutex& prefsLock();

// Never fails: a missing or broken file gives the defaults.
Prefs loadPrefs();
std::expected<void, std::string> savePrefs(bool accepted, const std::map<std::string, bool>& seen);

// The file's exact text for a record (also used by tests).
std::string encodePrefs(bool accepted, const std::map<std::string, bool>& seen);
// Decodes over the defaults; members of a wrong type are skipped.
Prefs decodePrefs(std::string_view text);

}  // namespace app
