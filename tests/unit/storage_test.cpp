// Storage helpers: file names from user text, free names, safe and exclusive
// writes, and the trimming and listing of daily backups.
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

#include "platform/files.h"
#include "platform/platform.h"
#include "store/data.h"
#include "store/files.h"
#include "support/files.h"

namespace store {
namespace {

namespace fs = std::filesystem;

using testing_support::slurp;

// A fresh folder per test, removed afterwards.
class StorageFolder : public ::testing::Test {
 protected:
  void put(const std::string& name, const std::string& bytes = "x") {
    testing_support::spit(dir_ / platform::u8path(name), bytes);
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_))
      out.insert(platform::pathText(e.path().filename()));
    return out;
  }
  testing_support::TempDir folder_{"storage"};
  const fs::path dir_ = folder_.path();
};

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(SafeName, Table) {
  const std::string alef = "\xD7\x90";  // א
  struct Case {
    std::string name, want;
  } cases[] = {
      {"  Report: 2024/05  ", "Report 2024 05"},
      {"a<>b|c?d*e\"f\\g", "a b c d e f g"},
      {"tab\tbetween", "tab between"},
      {"line\r\nbreak", "line break"},
      {"no\xC2\xA0"
       "break\xE3\x80\x80space",
       "no break space"},  // U+00A0, U+3000
      {"", "Pelmora"},
      {" . . .", "Pelmora"},
      {"\x01\x02\x1f", "Pelmora"},
      {".hidden", ".hidden"},
      {"name. .", "name"},
      {"..\\..\\etc/passwd", ".. .. etc passwd"},
      {repeat(alef, 70), repeat(alef, 60)},
      {repeat(alef, 60), repeat(alef, 60)},
      {std::string(10000, 'x'), std::string(60, 'x')},
      // The cut comes last: a space left at the end stays.
      {std::string(59, 'a') + " bcd", std::string(59, 'a') + " "},
      {"bad\xFFutf8", "bad\xEF\xBF\xBDutf8"},
      // Device names: Windows would open a device instead of a file.
      {"con", "con_"},
      {"CON", "CON_"},
      {"Prn", "Prn_"},
      {"aux.", "aux_"},
      {"nul.txt", "nul_.txt"},
      {"com1.tar.gz", "com1_.tar.gz"},
      {"LPT9", "LPT9_"},
      {"nul .txt", "nul_ .txt"},
      {"LPT\xC2\xB9", "LPT\xC2\xB9_"},  // Windows reserves superscript digits too
      {"console", "console"},
      {"com10", "com10"},
      {"my con", "my con"},
      {".con", ".con"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeName(c.name, "Pelmora"), c.want) << c.name;
}

TEST_F(StorageFolder, FreePathTakesFirstGap) {
  struct Case {
    std::vector<std::string> present;
    std::string base, ext, want;
  } cases[] = {
      {{}, "X", ".pdf", "X.pdf"},
      {{"X.pdf", "X (2).pdf"}, "X", ".pdf", "X (3).pdf"},
      {{"X.docx", "X (3).docx"}, "X", ".docx", "X (2).docx"},
      {{"X (2).csv"}, "X", ".csv", "X.csv"},
      {{"X.csv"}, "X", ".docx", "X.docx"},
      {{"\xD7\xA9.lovanta"}, "\xD7\xA9", ".lovanta", "\xD7\xA9 (2).lovanta"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& n : c.present) put(n);
    EXPECT_EQ(freePath(dir_, c.base, c.ext), dir_ / platform::u8path(c.want)) << c.want;
  }
}

TEST_F(StorageFolder, FreePathCountsFoldersAndLinksAsTaken) {
  fs::create_directory(dir_ / "X.pdf");
  fs::create_symlink(dir_ / "nowhere", dir_ / "X (2).pdf");
  EXPECT_EQ(freePath(dir_, "X", ".pdf"), dir_ / "X (3).pdf");
}

TEST_F(StorageFolder, FreePathEndsWhenStatusCannotBeRead) {
  // A name too long for the file system: the status fails with something other
  // than "does not exist", and the search must end at once with that candidate.
  std::string longBase(400, 'x');
  EXPECT_EQ(freePath(dir_, longBase, ".pdf"), dir_ / (longBase + ".pdf"));
  put("file");
  EXPECT_EQ(freePath(dir_ / "file", "X", ".pdf"), dir_ / "file" / "X.pdf");
}

TEST_F(StorageFolder, WriteFileSafeReplacesWhole) {
  fs::path target = dir_ / "a" / "b" / "data.json";
  ASSERT_TRUE(writeFileSafe(target, "first"));
  EXPECT_EQ(slurp(target), "first");
  ASSERT_TRUE(writeFileSafe(target, ""));
  EXPECT_EQ(slurp(target), "");
  ASSERT_TRUE(writeFileSafe(target, "third"));
  EXPECT_EQ(slurp(target), "third");
  EXPECT_FALSE(fs::exists(dir_ / "a" / "b" / "data.json.tmp"));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::others_write, fs::perms::none);
}

// The causes a user can act on keep their kind, for the host to say what to do;
// the platform's text goes along for the log.
TEST(StoreFailure, KeepsTheKindOfWhatTheUserCanDoSomethingAbout) {
  using Cause = platform::FileError::Cause;
  using Kind = Failure::Kind;
  const std::pair<Cause, Kind> cases[] = {
      {Cause::DiskFull, Kind::DiskFull},
      {Cause::Denied, Kind::Denied},
      {Cause::ReadOnly, Kind::ReadOnly},
      {Cause::Other, Kind::WriteFailed},
  };
  for (const auto& [cause, kind] : cases) {
    const Failure f = failureOf(platform::FileError{"write x: why", false, cause});
    EXPECT_EQ(f.kind, kind);
    EXPECT_EQ(f.cause, "write x: why");
  }
}

TEST_F(StorageFolder, WriteFileSafeFailureKeepsOldFile) {
  // The folder cannot be made: an error, and nothing is written anywhere.
  put("plain", "old");
  auto blocked = writeFileSafe(dir_ / "plain" / "data.json", "new");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind, Failure::Kind::WriteFailed);
  EXPECT_NE(blocked.error().cause.find("plain"), std::string::npos) << blocked.error().cause;
  EXPECT_EQ(slurp(dir_ / "plain"), "old");

  // The rename fails (a folder holds the name): the error, and the temporary
  // file is gone with it; a later write succeeds.
  fs::path target = dir_ / "data.json";
  fs::create_directories(target / "inside");
  EXPECT_FALSE(writeFileSafe(target, "lost"));
  EXPECT_EQ(names(), (std::set<std::string>{"data.json", "plain"}));
  fs::remove_all(target);
  ASSERT_TRUE(writeFileSafe(target, "kept"));
  EXPECT_EQ(slurp(target), "kept");
  EXPECT_EQ(names(), (std::set<std::string>{"data.json", "plain"}));
}

TEST_F(StorageFolder, TemporaryNamesAreUniqueAndPrivate) {
  fs::path target = dir_ / "data.json";
  auto first = writeTemporary(target, "one");
  auto second = writeTemporary(target, "two");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->parent_path(), dir_);
  EXPECT_TRUE(platform::pathText(first->filename()).starts_with("data.json."));
  EXPECT_EQ(fs::status(*first).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  discardTemporary(*first);
  ASSERT_TRUE(commitTemporary(*second, target));
  EXPECT_EQ(slurp(target), "two");
  EXPECT_EQ(names(), std::set<std::string>{"data.json"});
}

TEST_F(StorageFolder, NewFilesAreNeverWrittenThroughALink) {
  // Whatever sits at the name (a link to a file, a dangling link, a file), the
  // exclusive create refuses it and the link's target stays as it was.
  put("victim", "precious");
  fs::create_symlink(dir_ / "victim", dir_ / "to-file");
  fs::create_symlink(dir_ / "missing", dir_ / "dangling");
  put("plain", "old");
  for (const char* name : {"to-file", "dangling", "plain"}) {
    auto made = platform::createNew(dir_ / name, "attacker's bytes");
    ASSERT_FALSE(made) << name;
    EXPECT_TRUE(made.error().exists) << name;
  }
  EXPECT_EQ(slurp(dir_ / "victim"), "precious");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_EQ(slurp(dir_ / "plain"), "old");
}

TEST_F(StorageFolder, NewFoldersArePrivate) {
  ASSERT_TRUE(platform::makeDirs(dir_ / "a" / "b"));
  for (const auto& made : {dir_ / "a", dir_ / "a" / "b"}) {
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
  }
  // A folder that exists keeps its mode.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ASSERT_TRUE(platform::makeDirs(dir_));
  EXPECT_EQ(fs::status(dir_).permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(StorageFolder, WriteNewFileNeverOverwrites) {
  put("X.lovanta", "mine");
  auto first = writeNewFile(dir_, "X", ".lovanta", "one");
  auto second = writeNewFile(dir_, "X", ".lovanta", "two");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, dir_ / "X (2).lovanta");
  EXPECT_EQ(*second, dir_ / "X (3).lovanta");
  EXPECT_EQ(slurp(dir_ / "X.lovanta"), "mine");
  EXPECT_EQ(slurp(*second), "two");
  EXPECT_FALSE(writeNewFile(dir_ / "X.lovanta", "Y", ".pdf", "z"));
}

TEST_F(StorageFolder, WriteNewFileRacingWritersGetTwoFiles) {
  for (int round = 0; round < 100; ++round) {
    fs::path folder = dir_ / std::to_string(round);
    fs::create_directory(folder);
    std::latch start(2);
    std::expected<fs::path, Failure> got[2];
    auto writer = [&](int i) {
      start.arrive_and_wait();
      got[i] = writeNewFile(folder, "name", ".lovanta", "writer" + std::to_string(i));
    };
    std::thread a(writer, 0), b(writer, 1);
    a.join();
    b.join();
    ASSERT_TRUE(got[0] && got[1]);
    ASSERT_NE(*got[0], *got[1]);
    std::set<fs::path> made = {*got[0], *got[1]};
    EXPECT_EQ(made, (std::set<fs::path>{folder / "name.lovanta", folder / "name (2).lovanta"}));
    EXPECT_EQ(slurp(*got[0]), "writer0");
    EXPECT_EQ(slurp(*got[1]), "writer1");
  }
}

TEST_F(StorageFolder, PublishFileMovesWithoutReplacing) {
  put("Report.pdf", "old");
  put("job.tmp", "%PDF new");
  auto moved = publishFile(dir_ / "job.tmp", dir_, "Report", ".pdf");
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, dir_ / "Report (2).pdf");
  EXPECT_EQ(slurp(*moved), "%PDF new");
  EXPECT_EQ(slurp(dir_ / "Report.pdf"), "old");
  EXPECT_FALSE(fs::exists(dir_ / "job.tmp"));
  EXPECT_FALSE(publishFile(dir_ / "job.tmp", dir_, "Report", ".pdf"));
}

TEST_F(StorageFolder, TrimBackupsKeepsFortyGreatestDataNames) {
  for (int d = 1; d <= 42; ++d) {
    char day[32];
    std::snprintf(day, sizeof day, "data-2024-%02d-%02d.json", d / 28 + 1, d % 28 + 1);
    put(day);
  }
  put("data-zzz.txt");  // counts toward the 40, whatever its ending
  put("notes.txt");
  put("other.json");
  trimBackups(dir_);
  auto left = names();
  EXPECT_EQ(left.size(), 42u);
  EXPECT_TRUE(left.count("data-zzz.txt"));
  EXPECT_TRUE(left.count("notes.txt"));
  EXPECT_TRUE(left.count("other.json"));
  // The three smallest dates went.
  for (const char* gone :
       {"data-2024-01-02.json", "data-2024-01-03.json", "data-2024-01-04.json"}) {
    EXPECT_FALSE(left.count(gone)) << gone;
  }
  EXPECT_TRUE(left.count("data-2024-01-05.json"));

  trimBackups(dir_ / "missing");  // nothing to list: nothing happens
}

TEST_F(StorageFolder, TrimBackupsLeavesFortyAlone) {
  for (int d = 1; d <= 40; ++d) put("data-" + std::to_string(1000 + d) + ".json");
  trimBackups(dir_);
  EXPECT_EQ(names().size(), 40u);
}

TEST_F(StorageFolder, ListBackupsNewestFirst) {
  put("data-2024-01-02.json", "12345");
  put("data-2024-03-01.json", "1");
  put("data-2023-12-31.json", "");
  put("data-2024-02-01.txt");
  put("backup-2024-05-05.json");
  auto list = listBackups(dir_);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].day, "2024-03-01");
  EXPECT_EQ(list[0].size, 1u);
  EXPECT_EQ(list[1].day, "2024-01-02");
  EXPECT_EQ(list[1].size, 5u);
  EXPECT_EQ(list[2].day, "2023-12-31");
  EXPECT_EQ(list[2].size, 0u);
  EXPECT_TRUE(listBackups(dir_ / "missing").empty());
}

}  // namespace
}  // namespace store
