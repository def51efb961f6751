// What a dead run left behind: only our own temporary names, only once they are
// old enough that no running write can own them, never through a link.
#include "store/leftovers.h"

#include <gtest/gtest.h>

#include <set>

#include "support/files.h"

namespace store {
namespace {

namespace fs = std::filesystem;
using testing_support::spit;
using testing_support::TempDir;

TEST(Leftovers, OurNames) {
  // [name, a save's temporary file, an export's part file]
  struct Case {
    const char* name;
    bool temporary, part;
  } cases[] = {
      {"data.json.0123456789abcdef.tmp", true, false},
      {"data-2026-12-31.json.fedcba9876543210.tmp", true, false},
      {"prefs.json.0123456789ABCDEF.tmp", false, false},  // not our digits
      {"data.json.0123456789abcde.tmp", false, false},    // one digit short
      {".0123456789abcdef.tmp", false, false},            // no file of its own
      {"report.tmp", false, false},
      {"data.json", false, false},
      {"תוויות.pdf.part.pdf", false, true},
      {"תוויות (2).pdf.part.pdf.0123456789abcdef.tmp", true, true},
      {".pdf.part.pdf", false, false},
      {"תוויות.pdf", false, false},
      {"my.part.pdf", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isTemporaryName(c.name), c.temporary) << c.name;
    EXPECT_EQ(isExportPartName(c.name), c.part) << c.name;
  }
}

TEST(Leftovers, OnlyOursAndOnlyOld) {
  TempDir dir("leftovers");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto put = [&](const std::string& name, bool aged) {
    spit(dir / name, std::string(100, 'x'));
    if (aged) fs::last_write_time(dir / name, old);
  };
  put("data.json.0123456789abcdef.tmp", true);   // a dead save's: goes
  put("draft.json.aaaaaaaaaaaaaaaa.tmp", true);  // goes
  put("data.json.bbbbbbbbbbbbbbbb.tmp", false);  // being written now: stays
  put("data.json", true);                        // the document itself: stays
  put("notes.tmp", true);                        // not our name: stays
  fs::create_directory(dir / "folder.cccccccccccccccc.tmp");
  fs::last_write_time(dir / "folder.cccccccccccccccc.tmp", old);
  put("target", true);
  fs::create_symlink(dir / "target", dir / "link.dddddddddddddddd.tmp");
  fs::create_directory(dir / "backups");
  put("backups/data-2026-12-31.json.eeeeeeeeeeeeeeee.tmp", true);  // another folder's

  const Removed removed = removeLeftovers(dir.path(), isTemporaryName);
  EXPECT_EQ(removed.files, 2u);
  EXPECT_EQ(removed.bytes, 200u);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path()))
    left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"data.json.bbbbbbbbbbbbbbbb.tmp", "data.json", "notes.tmp",
                                         "folder.cccccccccccccccc.tmp", "target",
                                         "link.dddddddddddddddd.tmp", "backups"}));
  EXPECT_TRUE(fs::exists(dir / "target"));
  EXPECT_TRUE(fs::exists(dir / "backups/data-2026-12-31.json.eeeeeeeeeeeeeeee.tmp"));
  // A folder that is not there removes nothing.
  EXPECT_EQ(removeLeftovers(dir / "none", isTemporaryName).files, 0u);
}

}  // namespace
}  // namespace store
