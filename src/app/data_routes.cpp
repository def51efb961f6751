// The routes that store the data document and the draft, make and list the
// daily backups, read one back, and write backup files for the user.
#include "app/data_routes.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <regex>
#include <system_error>

#include "app/config.h"
#include "app/json.h"
#include "app/launch.h"
#include "app/storage.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSaveFailed = "השמירה לא הצליחה";
constexpr std::string_view kNotFound = "לא נמצא";
constexpr std::string_view kBackupExtension = ".lovanta";

// Guards data.json, the daily backup and the trimming of backups.
std::mutex dataLock;
// Draft saves share one temporary file, so they take turns too.
std::mutex draftLock;

// The names in a folder as UTF-8; empty when it cannot be listed.
std::vector<std::string> folderNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(platform::pathText(it->path().filename()));
  }
  return names;
}

fs::path backupPath(std::string_view day) {
  return backupDir() / platform::u8path("data-" + std::string(day) + ".json");
}

// The stored bytes: the first JSON value's exact text. Only its extent is
// needed, so the body is checked without building a document.
std::expected<std::string_view, std::string> storedBytes(const Request& req) {
  if (req.bodyOverLimit) return std::unexpected(std::string(kBadInput));
  auto value = json::firstValue(req.body);
  if (!value) return std::unexpected(std::string(kBadInput));
  return *value;
}

// The body without the JSON white space around it: what the editor sends is
// one value and nothing else, so this is nearly always the value itself.
std::string_view trimmedBody(std::string_view body) {
  const char* ws = " \t\n\r";
  std::size_t begin = body.find_first_not_of(ws);
  if (begin == std::string_view::npos) return {};
  return body.substr(begin, body.find_last_not_of(ws) - begin + 1);
}

ApiResult saveData(const Request& req) {
  if (req.bodyOverLimit) return std::unexpected(std::string(kBadInput));
  std::lock_guard hold(dataLock);
  // The document is checked while its likely bytes are already written and
  // flushed beside data.json; data.json is replaced only once the check has
  // passed (with other bytes written first, in the rare case that the value
  // is not the whole body). A large save so costs little more than the write.
  std::string_view guess = trimmedBody(req.body);
  auto checking = std::async(std::launch::async, [&req] { return json::firstValue(req.body); });
  auto temporary = writeTemporary(dataPath(), guess);
  auto value = checking.get();
  if (!value) {
    if (temporary) {
      std::error_code ignored;
      fs::remove(*temporary, ignored);
    }
    return std::unexpected(std::string(kBadInput));
  }
  std::string_view bytes = *value;
  if (temporary && bytes.size() != guess.size()) temporary = writeTemporary(dataPath(), bytes);
  if (!temporary || !commitTemporary(*temporary, dataPath()))
    return std::unexpected(std::string(kSaveFailed));
  // The first save of a local day also becomes that day's backup.
  fs::path today = backupPath(platform::localDate());
  std::error_code ec;
  if (fs::symlink_status(today, ec).type() == fs::file_type::not_found) {
    (void)writeFileSafe(today, bytes);
    trimBackups(backupDir());
  }
  return std::nullopt;
}

ApiResult saveDraft(const Request& req) {
  auto value = storedBytes(req);
  if (!value) return std::unexpected(value.error());
  std::lock_guard hold(draftLock);
  if (auto written = writeFileSafe(configDir() / "draft.json", *value); !written) {
    return std::unexpected(written.error());
  }
  return std::nullopt;
}

ApiResult backups(const Request&) {
  nlohmann::json list = nlohmann::json::array();
  for (const BackupEntry& entry : listBackups(backupDir())) {
    list.push_back({{"day", entry.day}, {"size", entry.size}});
  }
  return ReplyValue(std::move(list));
}

ApiResult backupRead(const Request& req) {
  static const std::regex kDay(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}$)");
  auto body = readBody(req, 1);
  if (!body || !body->root().isObject()) return std::unexpected(std::string(kNotFound));
  auto day = body->root().member("day");
  if (!day || !day->isString()) return std::unexpected(std::string(kNotFound));
  std::string text = day->str();
  if (!std::regex_match(text, kDay)) return std::unexpected(std::string(kNotFound));
  auto stored = platform::readFile(backupPath(text));
  if (!stored || !json::isValid(*stored)) return std::unexpected(std::string(kNotFound));
  return ReplyValue(RawJson{std::move(*stored)});
}

ApiResult backupFile(const Request& req) {
  auto body = readBody(req, 1);
  if (!body || !body->root().isObject()) return std::unexpected(std::string(kBadInput));
  std::string name;
  if (auto member = body->root().member("name"); member && !member->isNull()) {
    if (!member->isString()) return std::unexpected(std::string(kBadInput));
    name = member->str();
  }
  std::string_view data;
  if (auto member = body->root().member("data")) data = member->raw();

  auto path = writeNewFile(outputDir(), safeName(name, kTitle), kBackupExtension, data);
  if (!path) return std::unexpected(std::string(kSaveFailed));
  std::string shown = platform::pathText(*path);
  selectInFolder(shown);
  return ReplyValue(nlohmann::json{{"path", shown}});
}

}  // namespace

void trimBackups(const fs::path& folder, std::size_t keep) {
  std::vector<std::string> names = folderNames(folder);
  std::erase_if(names, [](const std::string& n) { return !n.starts_with("data-"); });
  if (names.size() <= keep) return;
  std::sort(names.begin(), names.end());
  for (std::size_t i = 0; i + keep < names.size(); ++i) {
    std::error_code ec;
    fs::remove(folder / platform::u8path(names[i]), ec);
  }
}

std::vector<BackupEntry> listBackups(const fs::path& folder) {
  std::vector<std::string> names = folderNames(folder);
  std::sort(names.begin(), names.end(), std::greater<>());
  std::vector<BackupEntry> entries;
  for (const std::string& name : names) {
    if (!name.starts_with("data-") || !name.ends_with(".json") || name.size() < 10) continue;
    std::error_code ec;
    std::uintmax_t size = fs::file_size(folder / platform::u8path(name), ec);
    entries.push_back({name.substr(5, name.size() - 10), ec ? 0 : size});
  }
  return entries;
}

void addDataRoutes(Routes& routes) {
  routes.api("/api/data", true, saveData);
  routes.api("/api/draft", true, saveDraft);
  routes.api("/api/backups", false, backups);
  routes.api("/api/backupread", true, backupRead);
  routes.api("/api/backupfile", true, backupFile);
}

}  // namespace app
