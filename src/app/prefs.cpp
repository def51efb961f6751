// The preferences file: its exact form, a forgiving reader, and the prefs lock.
#include "app/prefs.h"

#include <nlohmann/json.hpp>

#include "app/json.h"
#include "app/storage.h"
#include "platform/files.h"

namespace app {
namespace {

std::filesystem::path prefsPath() { return configDir() / "prefs.json"; }

}  // namespace

std::mutex& prefsLock() {
  static std::mutex lock;
  return lock;
}

std::string encodePrefs(bool accepted, const std::map<std::string, bool>& seen) {
  // nlohmann's objects keep keys in byte order, and an indent of one gives the
  // file's form: one space per level, "key": value, no line feed at the end.
  nlohmann::json record = nlohmann::json::object();
  record["accepted"] = accepted;
  if (!seen.empty()) {
    nlohmann::json marks = nlohmann::json::object();
    for (const auto& [id, value] : seen) marks[id] = value;
    record["seen"] = std::move(marks);
  }
  return json::htmlSafe(record.dump(1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Prefs decodePrefs(std::string_view text) {
  Prefs prefs;
  if (!json::isValid(text)) return prefs;
  auto doc = json::parseFirst(text);
  if (!doc || !doc->root().isObject()) return prefs;
  json::Value root = doc->root();
  if (auto accepted = root.member("accepted"); accepted && accepted->isBool()) {
    prefs.accepted = accepted->boolean();
  }
  if (auto seen = root.member("seen"); seen && seen->isObject()) {
    // A mark that is not a boolean counts as not seen, as a missing one does.
    for (const auto& [id, mark] : seen->members()) prefs.seen[id] = mark.boolean();
  }
  return prefs;
}

Prefs loadPrefs() {
  auto text = platform::readFile(prefsPath());
  if (!text) return Prefs{};
  return decodePrefs(*text);
}

std::expected<void, std::string> savePrefs(bool accepted, const std::map<std::string, bool>& seen) {
  return writeFileSafe(prefsPath(), encodePrefs(accepted, seen));
}

}  // namespace app
