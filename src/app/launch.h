// Browser windows and shell actions.
#pragma once

#include <filesystem>
#include <string>

namespace app {

// The browser for windows and PDF files; empty when none is installed.
std::string edgePath();
// Opens an application window, its browser profile in local / "window"; with
// fallback the default handler takes over when the browser is missing or
// fails. True when the browser started.
bool openApp(const std::filesystem::path& local, const std::string& address, int width, int height,
             bool fallback);
void openBrowser(const std::string& address);
void openFile(const std::string& path);
void selectInFolder(const std::string& path);

}  // namespace app
