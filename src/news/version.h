// The site's version file and the comparison of version texts.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace news {

// What the version file says; absent keys stay empty.
struct VersionFile {
  std::string version;
  std::string url;
  std::string notes;
};

// The file's first JSON value must be an object whose "version", "url" and
// "notes" (any letter case) are strings where present.
std::expected<VersionFile, std::string> decodeVersion(std::string_view json);

// Whether version `a` is newer than `b`: the first three dot-separated parts,
// each the number its leading digits spell (0 when there are none), compared
// as numbers in order.
bool newerThan(std::string_view a, std::string_view b);

}  // namespace news
