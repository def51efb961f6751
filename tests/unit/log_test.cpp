// The diagnostic log: one clean line per event with its UTC time, secrets
// hidden, the file kept under its limit by one older file, writers that never
// mix their lines.
#include "store/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "support/files.h"

namespace store {
namespace {

namespace fs = std::filesystem;
using testing_support::slurp;

std::vector<std::string> lines(const fs::path& file) {
  std::vector<std::string> out;
  std::istringstream in(slurp(file));
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The event text of a line, after its time stamp and blank.
std::string eventOf(const std::string& line) {
  static const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )");
  std::smatch m;
  if (!std::regex_search(line, m, stamp)) return "<no stamp: " + line + ">";
  return m.suffix();
}

TEST(UtcStamp, CalendarAndClockInUtc) {
  using namespace std::chrono;
  struct Case {
    sys_time<milliseconds> t;
    const char* text;
  } cases[] = {
      {sys_days{1970y / 1 / 1} + 0ms, "1970-01-01T00:00:00.000Z"},
      {sys_days{2024y / 2 / 29} + 23h + 59min + 59s + 999ms, "2024-02-29T23:59:59.999Z"},
      {sys_days{2026y / 12 / 19} + 7h + 5min + 2s + 30ms, "2026-12-19T07:05:02.030Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(utcStamp(c.t), c.text);
  // The program's own clock, in the shape of the lines.
  EXPECT_TRUE(std::regex_match(utcStamp(system_clock::now()),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
}

TEST(Log, OneCleanLinePerEventWithSecretsHidden) {
  const std::string token(48, 'a');
  const std::string longHebrew = [] {
    std::string s;
    for (int i = 0; i < 1500; ++i) s += "ש";  // two bytes each
    return s;
  }();
  struct Case {
    std::string event;
    std::string written;
  } cases[] = {
      {"save data.json: No space left on device", "save data.json: No space left on device"},
      {"line\nbreak\r\tand tab", "line break  and tab"},
      {"השמירה לא הצליחה", "השמירה לא הצליחה"},
      {"bad \xff\xfe bytes", "bad ?? bytes"},
      {"sep\u2028arator", "sep arator"},
      {"token " + token + " twice " + token, "token [hidden] twice [hidden]"},
      {"", ""},
      // Cut at a whole character, never inside one.
      {std::string("x") + longHebrew,
       std::string("x") + longHebrew.substr(0, Log::kLineLimit - 2) + "..."},
  };
  testing_support::TempDir dir("log");
  Log log(dir / "events.log");
  log.hide(token);
  log.hide("");  // hides nothing
  for (const auto& c : cases) log.write(c.event);
  const auto got = lines(log.file());
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(eventOf(got[i]), cases[i].written) << i;
  }
  EXPECT_EQ(slurp(log.file()).find(token), std::string::npos);
  EXPECT_EQ(log.file(), dir.path() / "events.log");
}

TEST(Log, FoldersAreWrittenByTheirKindAndTheUsersNamesAsDigests) {
  testing_support::TempDir dir("log");
  Log log(dir.path());
  log.hideFolder("/home/anna", "home", true);
  log.hideFolder("/home/anna/.local/share/KorvidLabels/", "config", false);
  log.hideFolder("/", "root", true);  // never the root itself
  struct Case {
    std::string event, written;
  } cases[] = {
      {"open /home/anna/.local/share/KorvidLabels/data.json: Is a directory",
       "open [config]/data.json: Is a directory"},
      {"rename /home/anna/Documents/Pelmora/תוויות (2).pdf.part.pdf: File exists",
       "rename [home]/3deba836.pdf: File exists"},
      // Two paths in one text, a name with blanks: each cut where the next path starts.
      {"rename /home/anna/a b/c.txt /home/anna/x: Permission denied",
       "rename [home]/5fe915f2.txt [home]/2d711642: Permission denied"},
      // Another user's folder that begins with the same letters is not this one.
      {"open /home/annabel/x: denied", "open /home/annabel/x: denied"},
      {"the folder /home/anna itself", "the folder [home] itself"},
      {"no path at all", "no path at all"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log.scrub(c.event), c.written) << c.event;
    log.write(c.event);
  }
  const std::string written = slurp(log.file());
  EXPECT_EQ(written.find("/home/anna/"), std::string::npos) << written;
  EXPECT_EQ(written.find("תוויות"), std::string::npos) << written;
}

TEST(Log, RotatesToOneOlderFileUnderTheLimit) {
  testing_support::TempDir dir("log");
  const std::uintmax_t limit = 300;
  Log log(dir / "events.log", limit);
  std::vector<std::string> events;
  for (int i = 0; i < 40; ++i) {
    events.push_back("event " + std::to_string(i));
    log.write(events.back());
    ASSERT_LE(fs::file_size(log.file()), limit) << i;
  }
  ASSERT_TRUE(fs::exists(log.older()));
  EXPECT_LE(fs::file_size(log.older()), limit);
  EXPECT_EQ(log.older(), dir.path() / "events.log.1");
  // The two files hold the newest events, in order, without a gap; nothing else is left.
  std::vector<std::string> kept;
  for (const auto& l : lines(log.older())) kept.push_back(eventOf(l));
  for (const auto& l : lines(log.file())) kept.push_back(eventOf(l));
  ASSERT_GT(kept.size(), 1u);
  ASSERT_LT(kept.size(), events.size());
  EXPECT_EQ(kept, std::vector<std::string>(events.end() - kept.size(), events.end()));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(Log, MakesItsPrivateFolderAndFileAndSurvivesAnUnwritablePlace) {
  testing_support::TempDir dir("log");
  Log log(dir / "config" / "app" / "events.log");
  log.write("first");
  ASSERT_EQ(lines(log.file()).size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(log.file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The folder's place is taken by a file: nothing is written, nothing breaks.
  testing_support::spit(dir / "blocked", "x");
  Log nowhere(dir / "blocked" / "app" / "events.log");
  nowhere.write("lost");
  EXPECT_EQ(slurp(dir / "blocked"), "x");

  // A link planted at the log's name is not followed.
  testing_support::spit(dir / "target", "keep");
  fs::create_directory(dir / "linked");
  fs::create_symlink(dir / "target", dir / "linked" / "events.log");
  Log linked(dir / "linked" / "events.log");
  linked.write("never through the link");
  EXPECT_EQ(slurp(dir / "target"), "keep");
}

TEST(Log, WritersAtOnceNeverMixTheirLines) {
  testing_support::TempDir dir("log");
  Log log(dir / "events.log", 64 * 1024);
  constexpr int kThreads = 8, kEach = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kEach; ++i) {
        log.write("writer " + std::to_string(t) + " line " + std::to_string(i) + " " +
                  std::string(40, char('a' + t)));
      }
    });
  }
  for (auto& th : threads) th.join();
  std::vector<int> next(kThreads, 0);
  std::size_t seen = 0;
  for (const auto& file : {log.older(), log.file()}) {
    for (const auto& l : lines(file)) {
      int t = -1, i = -1;
      char tail[64] = {};
      ASSERT_EQ(std::sscanf(eventOf(l).c_str(), "writer %d line %d %63s", &t, &i, tail), 3) << l;
      ASSERT_TRUE(t >= 0 && t < kThreads) << l;
      EXPECT_EQ(std::string(tail), std::string(40, char('a' + t))) << l;
      // Each writer's surviving lines come in its own order.
      EXPECT_GE(i, next[t]) << l;
      next[t] = i + 1;
      ++seen;
    }
  }
  EXPECT_GT(seen, 0u);
  EXPECT_LE(fs::file_size(log.file()), 64u * 1024);
}

}  // namespace
}  // namespace store
