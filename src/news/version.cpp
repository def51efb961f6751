// Decoding the version file; comparing versions part by part as numbers.
#include "news/version.h"

#include <array>

#include "base/json.h"
#include "news/record.h"

namespace news {

std::expected<VersionFile, std::string> decodeVersion(std::string_view json) {
  auto doc = base::json::parseFirst(json);
  if (!doc) return std::unexpected(doc.error());
  const base::json::Value root = doc->root();
  if (!root.isObject()) return std::unexpected("the version file is not an object");
  VersionFile file;
  const std::array<TextField, 3> fields{{
      {"version", &file.version},
      {"url", &file.url},
      {"notes", &file.notes},
  }};
  if (!readTextFields(root, fields)) return std::unexpected("the version file has a wrong type");
  return file;
}

namespace {

// The leading digits of part `index` without leading zeros ("" for 0), so that
// numbers of any length compare exactly: longer is greater, else as text.
std::string_view partNumber(std::string_view version, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const std::size_t dot = version.find('.', start);
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
  std::size_t end = start;
  while (end < version.size() && version[end] >= '0' && version[end] <= '9') ++end;
  while (start < end && version[start] == '0') ++start;
  return version.substr(start, end - start);
}

}  // namespace

bool newerThan(std::string_view a, std::string_view b) {
  for (int i = 0; i < 3; ++i) {
    const std::string_view x = partNumber(a, i), y = partNumber(b, i);
    if (x.size() != y.size()) return x.size() > y.size();
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace news
