// /api/state hands a starting window the preferences and the saved documents;
// /api/accept records that the terms were accepted.
#include "app/config.h"
#include "app/messages.h"
#include "app/route_handlers.h"
#include "app/services.h"
#include "base/json.h"
#include "platform/platform.h"

namespace app::handlers {

namespace {

// Why a saved document that is there could not be used, or null.
std::string problemOf(const DataStore::Stored& stored) {
  using enum DataStore::Stored::Problem;
  if (stored.problem == None) return "null";
  nlohmann::json why{{"reason", stored.problem == Unreadable ? "unreadable" : "damaged"}};
  if (!stored.detail.empty()) why["detail"] = stored.detail;
  return base::json::dump(why);
}

}  // namespace

ApiResult state(Services& s, const Request&) {
  const Prefs prefs = s.prefs.load();
  const DataStore::Stored storedDraft = s.data.draft();
  const DataStore::Stored storedData = s.data.data();
  const std::string& draft = storedDraft.json;
  const std::string& data = storedData.json;
  const std::string docs = platform::pathText(s.folders.output());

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
  // Beside "data", which stays null for a missing and for a damaged file alike.
  reply += ",\"dataProblem\":";
  reply += problemOf(storedData);
  reply += ",\"folder\":";
  reply += base::json::quote(kTitle);
  reply += ",\"version\":";
  reply += base::json::quote(kVersion);
  reply += ",\"docs\":";
  reply += base::json::quote(docs);
  reply += "}";
  return ReplyValue(RawJson{std::move(reply)});
}

ApiResult accept(Services& s, const Request& req) {
  if (auto saved = s.prefs.update([](Prefs& p) { p.accepted = true; }); !saved) {
    return failWith(s, req, messages::kSaveFailed, saved.error());
  }
  return std::nullopt;
}

}  // namespace app::handlers
