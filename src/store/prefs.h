// The user's preferences (terms accepted, announcements seen, sheets of their
// own) and their store.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "store/files.h"

namespace store {

// A label sheet the user keeps under a name, for any design: the members of a
// design's own sheet. The page bounds the measures as it bounds a design's.
struct SavedSheet {
  std::string name;
  double cols = 0, rows = 0, w = 0, h = 0, top = 0, side = 0, gx = 0, gy = 0;
  bool round = false;
  bool operator==(const SavedSheet&) const = default;
};

// How many sheets the preferences keep.
inline constexpr std::size_t kSheetsKept = 50;
// The longest name of a sheet, in bytes (the page keeps it to 50 characters).
inline constexpr std::size_t kSheetNameBytes = 200;

// A sheet from its JSON object: a name of 1 to kSheetNameBytes bytes with
// something besides blanks, finite numbers, a boolean "round"; else none.
std::optional<SavedSheet> readSheet(const base::json::Value& value);

// The sheets as JSON objects, each with the members readSheet reads.
nlohmann::json sheetsJson(const std::vector<SavedSheet>& sheets);

// Where this computer's printer puts a page against the sheet, as the calibration sheet
// measures it: every label of every design is moved by it, leftwards by dx and down by
// dy, in mm (a design's own offset comes on top). Each within kPrinterOffsetMost, in
// tenths of a millimetre.
struct PrinterOffset {
  double dx = 0, dy = 0;
  bool operator==(const PrinterOffset&) const = default;
};
inline constexpr double kPrinterOffsetMost = 10;
// An offset from its JSON object {"dx": n, "dy": n}: finite numbers within the bounds,
// each rounded to a tenth; else none.
std::optional<PrinterOffset> readPrinterOffset(const base::json::Value& value);
nlohmann::json printerOffsetJson(const PrinterOffset& offset);

struct Prefs {
  bool accepted = false;
  std::map<std::string, bool> seen;
  std::vector<SavedSheet> sheets;  // in the order they were first saved
  PrinterOffset printer;
};

// The file's exact text for a record (also used by tests): "seen" and "sheets"
// are left out when empty, "printer" when it is zero.
std::string encodePrefs(const Prefs& prefs);
std::string encodePrefs(bool accepted, const std::map<std::string, bool>& seen);
// Decodes over the defaults; members of a wrong type are skipped, so are
// sheets that do not read (readSheet) and those after the first kSheetsKept,
// and a printer offset that does not read (readPrinterOffset).
Prefs decodePrefs(std::string_view text);

// prefs.json under one lock: every read, and every read-change-write as one
// step, so that two windows changing different marks lose neither.
class PrefsStore {
 public:
  explicit PrefsStore(std::filesystem::path file);

  // Never fails: a missing or broken file gives the defaults.
  Prefs load() const;
  // Reads the record, lets `change` edit it and writes it back, all under the
  // lock.
  std::expected<void, Failure> update(const std::function<void(Prefs&)>& change);

 private:
  Prefs read() const;

  const std::filesystem::path file_;
  mutable std::mutex lock_;
};

}  // namespace store
