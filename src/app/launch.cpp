// Browser windows in application mode and the shell's default handlers.
#include "app/launch.h"

#include "platform/platform.h"

namespace app {

std::string edgePath() { return platform::browserPath(); }

bool openApp(const std::filesystem::path& local, const std::string& address, int width, int height,
             bool fallback) {
  std::string browser = edgePath();
  if (!browser.empty()) {
    std::vector<std::string> args = {
        browser,
        "--app=" + address,
        "--user-data-dir=" + platform::pathText(local / "window"),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-features=Translate",
        "--autoplay-policy=no-user-gesture-required",
        "--window-size=" + std::to_string(width) + "," + std::to_string(height),
    };
    for (auto& extra : platform::browserExtraArgs()) args.push_back(extra);
    if (platform::startProcess(args, false)) return true;
  }
  if (fallback) openBrowser(address);
  return false;
}

void openBrowser(const std::string& address) { platform::openWithDefault(address); }
void openFile(const std::string& path) { platform::openWithDefault(path); }
void selectInFolder(const std::string& path) { platform::showSelected(path); }

}  // namespace app
