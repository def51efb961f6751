// Case-blind, type-strict reading of text fields from a JSON object.
#include "news/record.h"

#include "base/text.h"

namespace news {

bool sameKey(std::string_view a, std::string_view b) { return base::text::asciiEqualFold(a, b); }

bool readTextFields(base::json::Value value, std::span<const TextField> fields) {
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

}  // namespace news
