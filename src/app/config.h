// Settings fixed when the program is built.
#pragma once

#include <string_view>

namespace app {

inline constexpr std::string_view kAppId = "KorvidLabels";
inline constexpr std::string_view kVersion = PELMORA_VERSION;
inline constexpr std::string_view kTitle = "Pelmora";
inline constexpr std::string_view kMaker = "Korvid";
inline constexpr std::string_view kSiteRoot = PELMORA_SITE_ROOT;  // ends in "/"
inline constexpr int kDefaultPort = 47928;

}  // namespace app
