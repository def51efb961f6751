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
// The extension of the backup files written for the user.
inline constexpr std::string_view kBackupExtension = ".lovanta";
// The host's log, in the config folder.
inline constexpr std::string_view kLogName = "pelmora.log";

}  // namespace app
