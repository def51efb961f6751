// /api/state hands a starting window the preferences and the saved documents;
// /api/accept records that the terms were accepted; /api/sheet keeps the
// user's own sheets in the preferences, /api/printer the printer's offset.
#include <algorithm>

#include "app/config.h"
#include "app/messages.h"
#include "app/route_handlers.h"
#include "app/services.h"
#include "base/json.h"
#include "platform/platform.h"

namespace app::handlers {

namespace {

// Why a saved document that is there could not be used, or null. The system's
// words go with it, its paths written as the log writes them.
std::string problemOf(const store::DataStore::Stored& stored, const store::Log& log) {
  using enum store::DataStore::Stored::Problem;
  if (stored.problem == None) return "null";
  nlohmann::json why{{"reason", stored.problem == Unreadable ? "unreadable" : "damaged"}};
  if (!stored.detail.empty()) why["detail"] = log.scrub(stored.detail);
  return base::json::dump(why);
}

}  // namespace

ApiResult state(Services& s, const Request&) {
  const store::Prefs prefs = s.prefs.load();
  const store::DataStore::Stored storedDraft = s.data.draft();
  const store::DataStore::Stored storedData = s.data.data();
  const std::string& draft = storedDraft.json;
  const std::string& data = storedData.json;
  const std::string docs = platform::pathText(s.folders.output());

  // Built as text so that the documents pass through untouched: the envelope
  // compacts it and keeps every number as written.
  std::string reply;
  reply.reserve(draft.size() + data.size() + docs.size() + 256);
  reply += "{\"prefs\":";
  reply += store::encodePrefs(prefs);
  reply += ",\"draft\":";
  reply += draft;
  reply += ",\"data\":";
  reply += data;
  // Beside "data", which stays null for a missing and for a damaged file alike.
  reply += ",\"dataProblem\":";
  reply += problemOf(storedData, s.log);
  reply += ",\"folder\":";
  reply += base::json::quote(kTitle);
  reply += ",\"version\":";
  reply += base::json::quote(kVersion);
  reply += ",\"docs\":";
  reply += base::json::quote(docs);
  reply += "}";
  return ReplyValue(RawJson{std::move(reply)});
}

ApiResult saveSheet(Services& s, const Request& req) {
  auto body = readBody(req, 2);
  if (!body || !body->root().isObject()) return std::unexpected(std::string(messages::kBadInput));
  // {"sheet": {...}} keeps the sheet under its name (replacing one of that
  // name); {"remove": name} takes the name out of the list.
  std::optional<store::SavedSheet> sheet;
  std::string name;
  if (auto given = body->root().member("sheet")) {
    sheet = store::readSheet(*given);
    if (!sheet) return std::unexpected(std::string(messages::kBadInput));
    name = sheet->name;
  } else if (auto remove = body->root().member("remove"); remove && remove->isString()) {
    name = remove->str();
  } else {
    return std::unexpected(std::string(messages::kBadInput));
  }
  bool full = false;
  std::vector<store::SavedSheet> kept;
  auto saved = s.prefs.update([&](store::Prefs& p) {
    auto same = std::find_if(p.sheets.begin(), p.sheets.end(),
                             [&](const store::SavedSheet& one) { return one.name == name; });
    if (!sheet) {
      if (same != p.sheets.end()) p.sheets.erase(same);
    } else if (same != p.sheets.end()) {
      *same = *sheet;
    } else if (p.sheets.size() >= store::kSheetsKept) {
      full = true;
    } else {
      p.sheets.push_back(*sheet);
    }
    kept = p.sheets;
  });
  if (!saved) return failWith(s, req, messages::kSaveFailed, saved.error().cause);
  if (full) return std::unexpected(std::string(messages::kSheetsFull));
  return ReplyValue(nlohmann::json{{"sheets", store::sheetsJson(kept)}});
}

ApiResult savePrinter(Services& s, const Request& req) {
  auto body = readBody(req, 2);
  if (!body) return std::unexpected(std::string(messages::kBadInput));
  // {"dx": n, "dy": n}: this computer's printer offset, for every design.
  auto offset = store::readPrinterOffset(body->root());
  if (!offset) return std::unexpected(std::string(messages::kBadInput));
  auto saved = s.prefs.update([&](store::Prefs& p) { p.printer = *offset; });
  if (!saved) return failWith(s, req, messages::kSaveFailed, saved.error().cause);
  return ReplyValue(nlohmann::json{{"printer", store::printerOffsetJson(*offset)}});
}

ApiResult accept(Services& s, const Request& req) {
  if (auto saved = s.prefs.update([](store::Prefs& p) { p.accepted = true; }); !saved) {
    return failWith(s, req, messages::kSaveFailed, saved.error().cause);
  }
  return std::nullopt;
}

}  // namespace app::handlers
