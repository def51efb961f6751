// Reads a JSON object into text fields the way the site's files are read: keys
// match regardless of letter case, null counts as absent, and a member of the
// wrong type fails the whole record.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/json.h"

namespace news {

struct TextField {
  std::string_view key;
  std::string* out;
};

// ASCII letters compared without regard to case.
bool sameKey(std::string_view a, std::string_view b);

// `value` must be an object (or null, which sets nothing). Every member whose key
// matches a field must be a string or null; of several matching members the
// last one wins. Members matching no field are ignored.
bool readTextFields(base::json::Value value, std::span<const TextField> fields);

}  // namespace news
