// The data document, the draft and the daily backups on disk.
#include "store/data.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <future>
#include <memory>
#include <regex>
#include <system_error>
#include <thread>

#include "base/json.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "store/files.h"
#include "store/log.h"

namespace store {
namespace {

namespace fs = std::filesystem;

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

// The body without the JSON white space around it: what the editor sends is
// one value and nothing else, so this is nearly always the value itself.
std::string_view trimmedBody(std::string_view body) {
  const char* ws = " \t\n\r";
  std::size_t begin = body.find_first_not_of(ws);
  if (begin == std::string_view::npos) return {};
  return body.substr(begin, body.find_last_not_of(ws) - begin + 1);
}

// When a file was last written, in ms since 1970 (UTC); 0 when that cannot be read.
std::int64_t writtenAt(const fs::path& path) {
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(path, ec);
  if (ec) return 0;
  const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

// A backup file's name: more than the extension, which it ends in, in any case
// (as Windows matches names).
bool isBackupFileName(std::string_view name, std::string_view extension) {
  if (name.size() <= extension.size()) return false;
  std::string_view end = name.substr(name.size() - extension.size());
  return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
  });
}

// The largest backup file read back: 40 MiB, the most a request may carry, so
// what is read back can be saved again.
constexpr std::uintmax_t kBackupFileLimit = 40u * 1024 * 1024;

std::string_view withoutMark(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

// A stored document: its JSON text, or null with the reason when the file is
// there but cannot be used. A missing file is no problem: it is a first run.
// A stored document is read only when it is a regular file (a FIFO or a device put
// in its place would hold the reader, and every worker after it, for good), and
// within kReadLimit: a read that does not end in time (a stalled network drive, a
// FIFO swapped in after the look) is left to end on its own thread, unheard.
constexpr std::chrono::seconds kReadLimit{10};

std::expected<std::string, std::string> readRegular(const fs::path& path) {
  std::error_code ec;
  if (fs::status(path, ec).type() != fs::file_type::regular)
    return std::unexpected(std::string("not a regular file"));
  auto reading = std::make_shared<std::promise<std::expected<std::string, std::string>>>();
  auto result = reading->get_future();
  std::thread([reading, path] { reading->set_value(platform::readFile(path)); }).detach();
  if (result.wait_for(kReadLimit) != std::future_status::ready)
    return std::unexpected("not read within " + std::to_string(kReadLimit.count()) + " s");
  return result.get();
}

DataStore::Stored readStored(const fs::path& path) {
  DataStore::Stored out;
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return out;
  auto text = readRegular(path);
  if (!text) {
    out.problem = DataStore::Stored::Problem::Unreadable;
    out.detail = text.error();
    return out;
  }
  std::string_view json = withoutMark(*text);
  if (!base::json::isValid(json)) {
    out.problem = DataStore::Stored::Problem::NotJson;
    return out;
  }
  out.json = std::string(json);
  return out;
}

// "YYYY-MM-DD-HHMMSS" of the local time, for names that sort by date.
std::string localStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
  return text;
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
    const fs::path path = folder / platform::u8path(name);
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path, ec);
    entries.push_back({name.substr(5, name.size() - 10), ec ? 0 : size, writtenAt(path)});
  }
  return entries;
}

std::vector<BackupFile> listBackupFiles(const fs::path& folder, std::string_view extension) {
  std::vector<BackupFile> files;
  for (const std::string& name : folderNames(folder)) {
    if (!isBackupFileName(name, extension)) continue;
    const fs::path path = folder / platform::u8path(name);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    std::uintmax_t size = fs::file_size(path, ec);
    files.push_back({name, ec ? 0 : size, writtenAt(path)});
  }
  std::sort(files.begin(), files.end(), [](const BackupFile& a, const BackupFile& b) {
    return a.time != b.time ? a.time > b.time : a.name < b.name;
  });
  return files;
}

std::optional<std::string> readBackupFile(const fs::path& folder, std::string_view name,
                                          std::string_view extension) {
  // One name of the folder: no way out of it, on either system's separators.
  if (!isBackupFileName(name, extension) || name.find_first_of("/\\:") != std::string_view::npos) {
    return std::nullopt;
  }
  const fs::path path = folder / platform::u8path(std::string(name));
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  // What the editor could not send back whole is not read either.
  if (std::uintmax_t size = fs::file_size(path, ec); ec || size > kBackupFileLimit) {
    return std::nullopt;
  }
  auto stored = platform::readFile(path);
  if (!stored || !base::json::isValid(withoutMark(*stored))) return std::nullopt;
  return std::string(withoutMark(*stored));
}

DataStore::DataStore(fs::path configDir, Log* log)
    : dataPath_(configDir / "data.json"),
      draftPath_(configDir / "draft.json"),
      backupDir_(configDir / "backups"),
      log_(log) {}

fs::path DataStore::backupPath(std::string_view day) const {
  return backupDir_ / platform::u8path("data-" + std::string(day) + ".json");
}

std::expected<void, DataStore::SaveError> DataStore::saveData(std::string_view body) {
  using enum SaveError::Kind;
  std::lock_guard hold(dataLock_);
  // The document is checked while its likely bytes are already written and
  // flushed beside data.json; data.json is replaced only once the check has
  // passed (with other bytes written first, in the rare case that the value
  // is not the whole body). A large save so costs little more than the write.
  std::string_view guess = trimmedBody(body);
  auto checking = std::async(std::launch::async, [body] { return base::json::firstValue(body); });
  auto temporary = writeTemporary(dataPath_, guess);
  auto value = checking.get();
  if (!value) {
    if (temporary) discardTemporary(*temporary);
    return std::unexpected(SaveError{BadInput, "no JSON value"});
  }
  std::string_view bytes = *value;
  if (!dataChecked_ && temporary) {
    // The user's work may still be in a file we cannot read: it goes aside,
    // whole, before the new document takes its name.
    if (readStored(dataPath_).problem != Stored::Problem::None) {
      fs::path aside = dataPath_.parent_path() / ("data-damaged-" + localStamp() + ".json");
      if (auto moved = platform::moveNew(dataPath_, aside); !moved) {
        discardTemporary(*temporary);
        return std::unexpected(
            SaveError{WriteFailed, "damaged data.json not moved aside: " + moved.error().text});
      }
    }
    dataChecked_ = true;
  }
  if (temporary && bytes.size() != guess.size()) {
    discardTemporary(*temporary);
    temporary = writeTemporary(dataPath_, bytes);
  }
  if (!temporary) return std::unexpected(temporary.error());
  if (auto committed = commitTemporary(*temporary, dataPath_); !committed) {
    return std::unexpected(committed.error());
  }
  // The first save of a local day also becomes that day's backup.
  fs::path today = backupPath(platform::localDate());
  std::error_code ec;
  if (fs::symlink_status(today, ec).type() == fs::file_type::not_found) {
    if (auto written = writeFileSafe(today, bytes); !written && log_) {
      log_->write("daily backup not written: " + written.error().cause);
    }
    trimBackups(backupDir_);
  }
  return {};
}

std::expected<void, Failure> DataStore::saveDraft(std::string_view bytes) {
  std::lock_guard hold(draftLock_);
  return writeFileSafe(draftPath_, bytes);
}

DataStore::Stored DataStore::data() const { return readStored(dataPath_); }
DataStore::Stored DataStore::draft() const { return readStored(draftPath_); }

std::optional<std::string> DataStore::backup(std::string_view day) const {
  static const std::regex kDay(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}$)");
  if (!std::regex_match(day.begin(), day.end(), kDay)) return std::nullopt;
  auto stored = platform::readFile(backupPath(day));
  if (!stored || !base::json::isValid(withoutMark(*stored))) return std::nullopt;
  return std::string(withoutMark(*stored));
}

}  // namespace store
