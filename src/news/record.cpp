// Case-blind, type-strict reading of text fields from a JSON object.
#include "news/record.h"

namespace app {

bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool readTextFields(json::Value value, std::span<const TextField> fields) {
  if (value.isNull()) return true;
  if (!value.isObject()) return false;
  for (const auto& [key, member] : value.members()) {
    for (const TextField& field : fields) {
      if (!sameKey(key, field.key)) continue;
      if (member.isNull()) break;
      if (!member.isString()) return false;
      *field.out = member.str();
      break;
    }
  }
  return true;
}

}  // namespace app
