// Where the host's files and the user's files live.
#include "app/folders.h"

#include "app/config.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace app {
namespace {

namespace fs = std::filesystem;

fs::path joinClean(const fs::path& a, std::string_view b) {
  return (a / platform::u8path(b)).lexically_normal();
}

}  // namespace

std::expected<Folders, std::string> systemFolders() {
  const fs::path roaming = platform::roamingDataDir();
  const fs::path local = platform::localDataDir();
  // A shared folder (the temporary one) or the current one would put the
  // user's work where another account can read or plant it.
  if (roaming.empty() || local.empty())
    return std::unexpected(std::string("no home folder: no HOME, no password-database entry"));
  Folders folders;
  folders.config = joinClean(roaming, kAppId);
  folders.documents = [config = folders.config] {
    fs::path docs = platform::documentsDir();
    if (docs.empty()) docs = config / "Documents";
    return docs.lexically_normal();
  };
  folders.local = local / platform::u8path(kAppId);
  return folders;
}

fs::path Folders::output() const {
  fs::path dir = joinClean(documents(), kTitle);
  (void)platform::makeDirs(dir);  // a failure shows at the write that follows
  return dir;
}

}  // namespace app
