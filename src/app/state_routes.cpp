// /api/state hands a starting window the preferences and the saved documents;
// /api/accept records that the terms were accepted.
#include "app/state_routes.h"

#include "app/config.h"
#include "app/json.h"
#include "app/prefs.h"
#include "app/storage.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace app {
namespace {

// A stored document's JSON text, or null when it is missing or not whole JSON.
std::string storedOrNull(const std::filesystem::path& path) {
  auto text = platform::readFile(path);
  if (!text || !json::isValid(*text)) return "null";
  return std::move(*text);
}

ApiResult state(const Request&) {
  Prefs prefs;
  {
    std::lock_guard hold(prefsLock());
    prefs = loadPrefs();
  }
  std::string draft = storedOrNull(configDir() / "draft.json");
  std::string data = storedOrNull(dataPath());
  std::string docs = platform::pathText(outputDir());

  // Built as text so that the documents pass through untouched: the envelope
  // compacts it and keeps every number as written.
  std::string reply;
  reply.reserve(draft.size() + data.size() + docs.size() + 256);
  reply += "{\"prefs\":";
  reply += encodePrefs(prefs.accepted, prefs.seen);
  reply += ",\"draft\":";
  reply += draft;
  reply += ",\"data\":";
  reply += data;
  reply += ",\"folder\":";
  reply += json::quote(kTitle);
  reply += ",\"version\":";
  reply += json::quote(kVersion);
  reply += ",\"docs\":";
  reply += json::quote(docs);
  reply += "}";
  return ReplyValue(RawJson{std::move(reply)});
}

ApiResult accept(const Request&) {
  std::lock_guard hold(prefsLock());
  Prefs prefs = loadPrefs();
  if (auto saved = savePrefs(true, prefs.seen); !saved) return std::unexpected(saved.error());
  return std::nullopt;
}

}  // namespace

void addStateRoutes(Routes& routes) {
  routes.api("/api/state", false, state);
  routes.api("/api/accept", false, accept);
}

}  // namespace app
