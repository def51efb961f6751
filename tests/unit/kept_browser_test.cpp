// The browser kept for PDF exports, with the real Chromium where it is installed: two
// prints on one browser, and its end once it has waited longer than it is kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/pdf_browser.h"
#include "platform/platform.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The main processes (no --type=) whose command line names the profile.
std::vector<int> browsersOn(const fs::path& profile) {
  std::vector<int> found;
  const std::string wanted = "--user-data-dir=" + profile.string();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string arg;
    bool on = false, helper = false;
    while (std::getline(in, arg, '\0')) {
      on = on || arg == wanted;
      helper = helper || arg.rfind("--type=", 0) == 0;
    }
    if (on && !helper) found.push_back(std::stoi(name));
  }
  return found;
}

// The real browser's headless command line on the profile.
std::vector<std::string> headless(const fs::path& profile) {
  std::vector<std::string> command{"/usr/bin/chromium", "--headless=new", "--disable-gpu",
                                   "--no-first-run", "--user-data-dir=" + profile.string()};
  for (auto& extra : platform::browserExtraArgs()) command.push_back(extra);
  return command;
}

TEST(KeptBrowser, PrintsTwiceOnOneBrowserAndEndsItAfterItsTime) {
  if (access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "no Chromium here";
  testing_support::TempDir dir("kept");
  const fs::path profile = dir / "profile";
  const auto command = headless(profile);
  app::PdfBrowser browser(profile, 1500ms);
  std::vector<int> first;
  for (const char* name : {"a", "b"}) {
    app::ExportProgress progress;
    const auto done = browser.print(command, "data:text/html,<p>Pelmora</p>", "", 1, progress,
                                    std::chrono::steady_clock::now() + 60s);
    ASSERT_TRUE(done) << done.error().cause;
    ASSERT_EQ(done->files.size(), 1u) << name;
    EXPECT_EQ(done->files[0].substr(0, 5), "%PDF-") << name;
    const auto running = browsersOn(profile);
    ASSERT_EQ(running.size(), 1u) << name;
    if (first.empty()) first = running;
    EXPECT_EQ(running, first) << "the same browser";
  }
  // Kept for its time after the last print, then ended with its helpers.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(browsersOn(profile), first);
  for (int i = 0; i < 100 && !browsersOn(profile).empty(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(browsersOn(profile).empty());
}

// A page in parts: each part's page gets its part in its address (here: in its text) and
// tells how many sheets it has; a part without sheets is not printed, and a page that
// counts nothing prints once.
TEST(KeptBrowser, PrintsThePartsOfAnExportAtOnceLeavingOutTheEmpty) {
  if (access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "no Chromium here";
  testing_support::TempDir dir("kept-parts");
  const fs::path profile = dir / "profile";
  const auto command = headless(profile);
  app::PdfBrowser browser(profile);
  const std::string counted =
      "data:text/html,<script>addEventListener('DOMContentLoaded',()=>{globalThis.kitLaidOut="
      "Promise.resolve(document.body.textContent.includes('part=1')?0:2)})</script><p>Pelmora";
  struct Case {
    std::string address;
    int parts;
    std::size_t files;
  } cases[] = {
      {counted, 3, 2},                          // part 1 has no sheets
      {counted, 1, 1},                          // one part: its address as it is
      {"data:text/html,<p>Pelmora</p>", 4, 1},  // no part counts: printed once
  };
  for (const auto& c : cases) {
    app::ExportProgress progress;
    const auto done = browser.print(command, c.address, "", c.parts, progress,
                                    std::chrono::steady_clock::now() + 60s);
    ASSERT_TRUE(done) << done.error().cause;
    ASSERT_EQ(done->files.size(), c.files) << c.parts;
    for (const auto& file : done->files) EXPECT_EQ(file.substr(0, 5), "%PDF-");
    EXPECT_EQ(progress.total.load(), c.files == 2 ? 4 : (c.parts == 1 ? 2 : 0)) << c.parts;
    EXPECT_EQ(browsersOn(profile).size(), 1u);
  }
}

}  // namespace
