// Failures of the routes as a page sees them and as the log keeps them: the
// page gets the route's Hebrew sentence and nothing of the system's words or
// paths; pelmora.log gets the route, the cause and what the page was told.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/config.h"
#include "app/messages.h"
#include "store/log.h"
#include "support/files.h"
#include "support/test_host.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing_support::slurp;
using testing_support::TestHost;

// Puts a folder with something in it where a file should be: a rename over it
// fails, and so does a write into it as a folder of files.
void blockFile(const fs::path& file) { fs::create_directories(file / "in the way"); }
// Puts a file where a folder should be.
void blockFolder(const fs::path& folder) {
  fs::create_directories(folder.parent_path());
  testing_support::spit(folder, "x");
}

TEST(RouteFailures, EachRouteAnswersItsSentenceAndLogsTheCause) {
  struct Case {
    const char* path;
    std::string body;
    void (*block)(const Folders&);
    std::string_view message;
    const char* named;  // a name the cause gives, in the log only
  } cases[] = {
      {"/api/data", R"({"v":1})",
       [](const Folders& f) {
         fs::remove(f.config / "data.json");
         blockFile(f.config / "data.json");
       },
       messages::kSaveFailed, "data.json"},
      {"/api/draft", R"({"v":1})", [](const Folders& f) { blockFile(f.config / "draft.json"); },
       messages::kSaveFailed, "draft.json"},
      {"/api/accept", "{}", [](const Folders& f) { blockFile(f.config / "prefs.json"); },
       messages::kSaveFailed, "prefs.json"},
      {"/api/adseen", R"({"id":"spring"})",
       [](const Folders& f) { blockFile(f.config / "prefs.json"); }, messages::kSaveFailed,
       "prefs.json"},
      {"/api/backupfile", R"({"name":"גיבוי","data":{"v":1}})",
       [](const Folders& f) { blockFolder(f.documents() / "Pelmora"); }, messages::kSaveFailed,
       "Pelmora"},
      {"/api/csv", R"({"name":"רשימה","text":"a,b"})",
       [](const Folders& f) { blockFolder(f.documents() / "Pelmora"); }, messages::kSaveFailed,
       "Pelmora"},
      {"/api/docx", R"({"name":"מסמך","doc":{}})",
       [](const Folders& f) { blockFolder(f.documents() / "Pelmora"); }, messages::kWordFailed,
       "Pelmora"},
  };
  for (const auto& c : cases) {
    TestHost host;
    // A first save makes data.json this host's own (one it did not write and
    // cannot read would be moved aside instead).
    ASSERT_EQ(host.post("/api/data", "{}").status, 200);
    c.block(host.folders());
    const Response res = host.post(c.path, c.body);
    EXPECT_EQ(res.status, 400) << c.path;
    const auto reply = nlohmann::json::parse(res.body, nullptr, false);
    ASSERT_TRUE(reply.is_object()) << c.path << ": " << res.body;
    EXPECT_EQ(reply, (nlohmann::json{{"error", std::string(c.message)}})) << c.path;

    const std::string log = slurp(host.folders().config / kLogName);
    const std::string shown = " (shown: " + std::string(c.message) + ")\n";
    EXPECT_NE(log.find(std::string(c.path) + ": "), std::string::npos) << c.path << ": " << log;
    EXPECT_NE(log.find(c.named), std::string::npos) << c.path << ": " << log;
    EXPECT_NE(log.find(shown), std::string::npos) << c.path << ": " << log;
    EXPECT_EQ(log.find(host.token()), std::string::npos) << c.path;
  }
}

TEST(RouteFailures, WhatSucceedsOrIsRefusedLeavesNoLog) {
  TestHost host;
  struct Case {
    const char* path;
    std::string body;
    int status;
    nlohmann::json reply;
  } cases[] = {
      {"/api/data", R"({"v":1})", 200, {{"ok", true}}},  // saved
      // Refused: the page's fault, not the computer's.
      {"/api/draft", "not json", 400, {{"error", std::string(messages::kBadInput)}}},
      {"/api/backupread",
       R"({"day":"2024-01-01"})",
       400,
       {{"error", std::string(messages::kNotFound)}}},
  };
  for (const auto& c : cases) {
    const Response res = host.post(c.path, c.body);
    EXPECT_EQ(res.status, c.status) << c.path << ": " << res.body;
    EXPECT_EQ(nlohmann::json::parse(res.body, nullptr, false), c.reply)
        << c.path << ": " << res.body;
  }
  EXPECT_EQ(slurp(host.folders().config / "data.json"), R"({"v":1})");
  EXPECT_FALSE(fs::exists(host.folders().config / kLogName));
}

TEST(RouteFailures, ALostDailyBackupIsLoggedWhileTheSaveSucceeds) {
  TestHost host;
  fs::create_directories(host.folders().config);
  blockFolder(host.folders().config / "backups");
  const Response res = host.post("/api/data", R"({"v":2})");
  EXPECT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(slurp(host.folders().config / "data.json"), R"({"v":2})");
  const std::string log = slurp(host.folders().config / kLogName);
  EXPECT_NE(log.find("daily backup not written: "), std::string::npos) << log;
  EXPECT_NE(log.find("backups"), std::string::npos) << log;
}

}  // namespace
}  // namespace app
