// The preferences file: its exact form, a forgiving reader, and its store.
#include "store/prefs.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/json.h"
#include "platform/files.h"
#include "store/files.h"

namespace store {
namespace {

// The measures of a saved sheet, by their JSON names.
constexpr std::pair<const char*, double SavedSheet::*> kMeasures[] = {
    {"cols", &SavedSheet::cols}, {"rows", &SavedSheet::rows}, {"w", &SavedSheet::w},
    {"h", &SavedSheet::h},       {"top", &SavedSheet::top},   {"side", &SavedSheet::side},
    {"gx", &SavedSheet::gx},     {"gy", &SavedSheet::gy},
};

}  // namespace

std::optional<SavedSheet> readSheet(const base::json::Value& value) {
  if (!value.isObject()) return std::nullopt;
  SavedSheet sheet;
  auto name = value.member("name");
  if (!name || !name->isString()) return std::nullopt;
  sheet.name = name->str();
  if (sheet.name.empty() || sheet.name.size() > kSheetNameBytes ||
      sheet.name.find_first_not_of(" \t\r\n") == std::string::npos) {
    return std::nullopt;
  }
  for (const auto& [key, field] : kMeasures) {
    auto v = value.member(key);
    auto n = v ? v->number() : std::nullopt;
    if (!n || !std::isfinite(*n)) return std::nullopt;
    sheet.*field = *n;
  }
  auto round = value.member("round");
  if (!round || !round->isBool()) return std::nullopt;
  sheet.round = round->boolean();
  return sheet;
}

nlohmann::json sheetsJson(const std::vector<SavedSheet>& sheets) {
  nlohmann::json list = nlohmann::json::array();
  for (const SavedSheet& sheet : sheets) {
    nlohmann::json one{{"name", sheet.name}, {"round", sheet.round}};
    for (const auto& [key, field] : kMeasures) one[key] = sheet.*field;
    list.push_back(std::move(one));
  }
  return list;
}

std::optional<PrinterOffset> readPrinterOffset(const base::json::Value& value) {
  if (!value.isObject()) return std::nullopt;
  PrinterOffset offset;
  for (const auto& [key, field] :
       {std::pair{"dx", &PrinterOffset::dx}, {"dy", &PrinterOffset::dy}}) {
    auto v = value.member(key);
    auto n = v ? v->number() : std::nullopt;
    if (!n || !std::isfinite(*n) || std::abs(*n) > kPrinterOffsetMost) return std::nullopt;
    // Tenths, as the page steps them; +0 for a rounded -0.
    offset.*field = std::round(*n * 10) / 10 + 0.0;
  }
  return offset;
}

nlohmann::json printerOffsetJson(const PrinterOffset& offset) {
  return nlohmann::json{{"dx", offset.dx}, {"dy", offset.dy}};
}

std::string encodePrefs(const Prefs& prefs) {
  // nlohmann's objects keep keys in byte order, and an indent of one gives the
  // file's form: one space per level, "key": value, no line feed at the end.
  nlohmann::json record = nlohmann::json::object();
  record["accepted"] = prefs.accepted;
  if (!prefs.seen.empty()) {
    nlohmann::json marks = nlohmann::json::object();
    for (const auto& [id, value] : prefs.seen) marks[id] = value;
    record["seen"] = std::move(marks);
  }
  if (!prefs.sheets.empty()) record["sheets"] = sheetsJson(prefs.sheets);
  if (prefs.printer != PrinterOffset{}) record["printer"] = printerOffsetJson(prefs.printer);
  return base::json::htmlSafe(record.dump(1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string encodePrefs(bool accepted, const std::map<std::string, bool>& seen) {
  return encodePrefs(Prefs{accepted, seen, {}, {}});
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
  if (auto sheets = root.member("sheets"); sheets && sheets->isArray()) {
    for (const base::json::Value& item : sheets->items()) {
      if (prefs.sheets.size() == kSheetsKept) break;
      if (auto sheet = readSheet(item)) prefs.sheets.push_back(std::move(*sheet));
    }
  }
  if (auto printer = root.member("printer")) {
    if (auto offset = readPrinterOffset(*printer)) prefs.printer = *offset;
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

std::expected<void, Failure> PrefsStore::update(const std::function<void(Prefs&)>& change) {
  std::lock_guard hold(lock_);
  Prefs prefs = read();
  change(prefs);
  return writeFileSafe(file_, encodePrefs(prefs));
}

}  // namespace store
