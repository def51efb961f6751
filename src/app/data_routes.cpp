// The routes that store the data document and the draft, list the daily
// backups, read one back, and write backup files for the user.
#include "app/config.h"
#include "app/launch.h"
#include "app/route_handlers.h"
#include "app/services.h"
#include "base/json.h"
#include "platform/platform.h"

namespace app::handlers {
namespace {

constexpr std::string_view kSaveFailed = "השמירה לא הצליחה";
constexpr std::string_view kNotFound = "לא נמצא";
constexpr std::string_view kBackupExtension = ".lovanta";

}  // namespace

// What the page says when data.json cannot be written, with what to do.
std::string_view saveFailure(DataStore::SaveError error) {
  using enum DataStore::SaveError;
  switch (error) {
    case BadInput:
      return kBadInput;
    case DiskFull:
      return "השמירה לא הצליחה: הדיסק מלא. פנו מקום בדיסק ונסו שוב.";
    case Denied:
      return "השמירה לא הצליחה: אין הרשאה לכתוב בתיקיית התוכנה. בדקו את ההרשאות שלה ונסו שוב.";
    case ReadOnly:
      return "השמירה לא הצליחה: תיקיית התוכנה לקריאה בלבד. אפשר לשמור קובץ גיבוי במקום אחר.";
    case WriteFailed:
      break;
  }
  return kSaveFailed;
}

ApiResult saveData(Services& s, const Request& req) {
  if (req.bodyOverLimit) return std::unexpected(std::string(kBadInput));
  auto saved = s.data.saveData(req.body);
  if (!saved) return std::unexpected(std::string(saveFailure(saved.error())));
  return std::nullopt;
}

ApiResult saveDraft(Services& s, const Request& req) {
  // The stored bytes are the first JSON value's exact text. Only its extent is
  // needed, so the body is checked without building a document.
  if (req.bodyOverLimit) return std::unexpected(std::string(kBadInput));
  auto value = base::json::firstValue(req.body);
  if (!value) return std::unexpected(std::string(kBadInput));
  if (auto written = s.data.saveDraft(*value); !written) return std::unexpected(written.error());
  return std::nullopt;
}

ApiResult backups(Services& s, const Request&) {
  nlohmann::json list = nlohmann::json::array();
  for (const BackupEntry& entry : s.data.backups()) {
    list.push_back({{"day", entry.day}, {"size", entry.size}});
  }
  return ReplyValue(std::move(list));
}

ApiResult backupRead(Services& s, const Request& req) {
  auto body = readBody(req, 1);
  if (!body || !body->root().isObject()) return std::unexpected(std::string(kNotFound));
  auto day = body->root().member("day");
  if (!day || !day->isString()) return std::unexpected(std::string(kNotFound));
  auto stored = s.data.backup(day->str());
  if (!stored) return std::unexpected(std::string(kNotFound));
  return ReplyValue(RawJson{std::move(*stored)});
}

ApiResult backupFile(Services& s, const Request& req) {
  auto body = readBody(req, 1);
  if (!body || !body->root().isObject()) return std::unexpected(std::string(kBadInput));
  std::string name;
  if (auto member = body->root().member("name"); member && !member->isNull()) {
    if (!member->isString()) return std::unexpected(std::string(kBadInput));
    name = member->str();
  }
  std::string_view data;
  if (auto member = body->root().member("data")) data = member->raw();

  auto path = writeNewFile(s.folders.output(), safeName(name, kTitle), kBackupExtension, data);
  if (!path) return std::unexpected(std::string(kSaveFailed));
  std::string shown = platform::pathText(*path);
  selectInFolder(shown);
  return ReplyValue(nlohmann::json{{"path", shown}});
}

}  // namespace app::handlers
