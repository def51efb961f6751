// The preferences file: its exact form, a forgiving reader, and its store.
#include "app/prefs.h"

#include <nlohmann/json.hpp>

#include "app/storage.h"
#include "base/json.h"
#include "platform/files.h"

namespace app {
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
  return base::json::htmlSafe(record.dump(1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Prefs decodePrefs(std::string_view text) {
  Prefs prefs;
  if (!base::json::isValid(text)) return prefs;
  auto doc = base::json::parseFirst(text);
  if (!doc || !doc->root().isObject()) return prefs;
  base::json::Value root = doc->root();
  if (auto accepted = root.member("accepted"); accepted && accepted->isBool()) {
    prefs.accepted = accepted->boolean();
  }
  if (auto seen = root.member("seen"); seen && seen->isObject()) {
    // A mark that is not a boolean counts as not seen, as a missing one does.
    for (const auto& [id, mark] : seen->members()) prefs.seen[id] = mark.boolean();
  }
  return prefs;
}

PrefsStore::PrefsStore(std::filesystem::path file) : file_(std::move(file)) {}

Prefs PrefsStore::read() const {
  auto text = platform::readFile(file_);
  if (!text) return Prefs{};
  return decodePrefs(*text);
}

Prefs PrefsStore::load() const {
  std::lock_guard hold(lock_);
  return read();
}

std::expected<void, std::string> PrefsStore::update(const std::function<void(Prefs&)>& change) {
  std::lock_guard hold(lock_);
  Prefs prefs = read();
  change(prefs);
  return writeFileSafe(file_, encodePrefs(prefs.accepted, prefs.seen));
}

}  // namespace app
