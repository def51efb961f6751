// PDF parsing: a file as headless Chromium writes it taken apart into its objects.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/objects.h"
#include "pdf/syntax.h"

namespace pdf {

// A file's objects by number, found through its cross-reference table, and its trailer.
struct Parsed {
  std::string header;  // the version line (1.5 or later) and the binary comment after it
  std::map<int, Object> objects;
  std::vector<Entry> trailer;
  std::string trailerText;
  int size = 0;  // the trailer's Size: every object's number is below it
};

// The objects of a file of numbered objects one after another with a plain cross-reference
// table; why not for a file not taken apart with certainty (encrypted, updated, already
// packed, or damaged).
std::expected<Parsed, std::string> parse(std::string_view pdf);

}  // namespace pdf
