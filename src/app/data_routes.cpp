// The routes that store the data document and the draft, list the daily
// backups, read one back, and write backup files for the user.
#include "app/config.h"
#include "app/launch.h"
#include "app/messages.h"
#include "app/route_handlers.h"
#include "app/services.h"
#include "base/json.h"
#include "platform/platform.h"
#include "store/files.h"

namespace app::handlers {
namespace {

// A document keeps its first 80 designs; the page reads no more.
constexpr std::size_t kDesignsKept = 80;

// The designs of a stored document as its backup lists them: for each, its
// name and kind as stored (the empty text for anything else), which the page
// reads as it reads a design. A document without a list of designs has none.
nlohmann::json designsOf(std::string_view json) {
  nlohmann::json out = nlohmann::json::array();
  // Only the members of each design are wanted, not what lies inside them.
  auto doc = base::json::parseFirst(json, 3);
  if (!doc || !doc->root().isObject()) return out;
  auto designs = doc->root().member("designs");
  if (!designs || !designs->isArray()) return out;
  for (const base::json::Value& d : designs->items()) {
    if (out.size() == kDesignsKept) break;
    auto text = [&](std::string_view key) {
      auto v = d.isObject() ? d.member(key) : std::nullopt;
      return v && v->isString() ? v->str() : std::string();
    };
    out.push_back({{"name", text("name")}, {"kind", text("kind")}});
  }
  return out;
}

}  // namespace

// What the page says when data.json cannot be written, with what to do.
std::string_view saveFailure(store::DataStore::SaveError::Kind kind) {
  using enum store::DataStore::SaveError::Kind;
  switch (kind) {
    case BadInput:
      return messages::kBadInput;
    case DiskFull:
      return messages::kSaveFailedDiskFull;
    case Denied:
      return messages::kSaveFailedDenied;
    case ReadOnly:
      return messages::kSaveFailedReadOnly;
    case WriteFailed:
      break;
  }
  return messages::kSaveFailed;
}

ApiResult saveData(Services& s, const Request& req) {
  if (req.bodyOverLimit) return std::unexpected(std::string(messages::kBadInput));
  auto saved = s.data.saveData(req.body);
  if (saved) return std::nullopt;
  const std::string_view message = saveFailure(saved.error().kind);
  if (saved.error().kind == store::DataStore::SaveError::Kind::BadInput) {
    return std::unexpected(std::string(message));
  }
  return failWith(s, req, message, "data.json: " + saved.error().cause);
}

ApiResult saveDraft(Services& s, const Request& req) {
  // The stored bytes are the first JSON value's exact text. Only its extent is
  // needed, so the body is checked without building a document.
  if (req.bodyOverLimit) return std::unexpected(std::string(messages::kBadInput));
  auto value = base::json::firstValue(req.body);
  if (!value) return std::unexpected(std::string(messages::kBadInput));
  if (auto written = s.data.saveDraft(*value); !written) {
    return failWith(s, req, messages::kSaveFailed, written.error().cause);
  }
  return std::nullopt;
}

ApiResult backups(Services& s, const Request&) {
  nlohmann::json list = nlohmann::json::array();
  for (const store::BackupEntry& entry : s.data.backups()) {
    auto stored = s.data.backup(entry.day);
    list.push_back({{"day", entry.day},
                    {"size", entry.size},
                    {"time", entry.time},
                    {"designs", designsOf(stored ? *stored : std::string_view("null"))}});
  }
  return ReplyValue(std::move(list));
}

ApiResult backupFiles(Services& s, const Request&) {
  const std::filesystem::path folder = s.folders.output();
  nlohmann::json list = nlohmann::json::array();
  for (const store::BackupFile& file : store::listBackupFiles(folder, kBackupExtension)) {
    auto stored = store::readBackupFile(folder, file.name, kBackupExtension);
    if (!stored) continue;
    list.push_back({{"file", file.name},
                    {"size", file.size},
                    {"time", file.time},
                    {"designs", designsOf(*stored)}});
  }
  return ReplyValue(std::move(list));
}

ApiResult backupRead(Services& s, const Request& req) {
  auto body = readBody(req, 1);
  if (!body || !body->root().isObject()) return std::unexpected(std::string(messages::kNotFound));
  std::optional<std::string> stored;
  if (auto file = body->root().member("file")) {
    if (!file->isString()) return std::unexpected(std::string(messages::kNotFound));
    stored = store::readBackupFile(s.folders.output(), file->str(), kBackupExtension);
  } else {
    auto day = body->root().member("day");
    if (!day || !day->isString()) return std::unexpected(std::string(messages::kNotFound));
    stored = s.data.backup(day->str());
  }
  if (!stored) return std::unexpected(std::string(messages::kNotFound));
  return ReplyValue(RawJson{std::move(*stored)});
}

ApiResult backupFile(Services& s, const Request& req) {
  auto body = readBody(req, 1);
  if (!body || !body->root().isObject()) return std::unexpected(std::string(messages::kBadInput));
  std::string name;
  if (auto member = body->root().member("name"); member && !member->isNull()) {
    if (!member->isString()) return std::unexpected(std::string(messages::kBadInput));
    name = member->str();
  }
  std::string_view data;
  if (auto member = body->root().member("data")) data = member->raw();

  auto path = store::writeNewFile(s.folders.output(), store::safeName(name, kTitle),
                                  kBackupExtension, data);
  if (!path) return failWith(s, req, messages::kSaveFailed, path.error().cause);
  std::string shown = platform::pathText(*path);
  selectInFolder(shown);
  return ReplyValue(nlohmann::json{{"path", shown}});
}

}  // namespace app::handlers
