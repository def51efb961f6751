// Windows command-line quoting, checked against the parser's rules.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sched.h>

TEST(WindowsCommandLine, QuotesByTheParsersRules) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"rundll32.exe", "url.dll,FileProtocolHandler", "https://a/b"},
       "rundll32.exe url.dll,FileProtocolHandler https://a/b"},
      {{"explorer.exe", "/select,", "C:\\My Files\\x.lovanta"},
       "explorer.exe /select, \"C:\\My Files\\x.lovanta\""},
      {{"a", ""}, "a \"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {{"C:\\dir\\"}, "C:\\dir\\"},
      {{"C:\\my dir\\"}, "\"C:\\my dir\\\\\""},
      {{"a\\\\\"b"}, "\"a\\\\\\\\\\\"b\""},
      {{"back\\slash"}, "back\\slash"},
      {{"--user-data-dir=C:\\Users\\דנה כהן\\AppData"},
       "\"--user-data-dir=C:\\Users\\דנה כהן\\AppData\""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::windowsCommandLine(c.args), c.line);
}

// The Windows message box: Hebrew text from the right, read right to left,
// one OK button and the information icon. Bit values as winuser.h gives them.
TEST(MessageBoxStyle, RightToLeftWithOneButtonAndTheInformationIcon) {
  struct Case {
    const char* what;
    std::uint32_t mask;
    std::uint32_t value;
  } cases[] = {
      {"MB_RIGHT: the text is set from the right", 0x00080000, 0x00080000},
      {"MB_RTLREADING: the text reads right to left", 0x00100000, 0x00100000},
      {"button group: MB_OK alone", 0x0000000F, 0x00000000},
      {"icon group: MB_ICONINFORMATION", 0x000000F0, 0x00000040},
      {"modality: application-modal, no owner needed", 0x00003000, 0x00000000},
      {"no MB_DEFAULT_DESKTOP_ONLY, MB_TOPMOST, MB_SERVICE_NOTIFICATION, MB_SETFOREGROUND",
       0x00270000, 0x00000000},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::kMessageBoxStyle & c.mask, c.value) << c.what;
}

TEST(Paths, Utf8RoundTrip) {
  std::string name = "גיבוי מדבקות (2).lovanta";
  EXPECT_EQ(platform::pathText(platform::u8path(name)), name);
}

// A process held to some of the processors counts those, not all of the computer's: a
// large PDF export is printed in as many parts as it may run at once.
TEST(Processors, TheOnesThisProcessMayRunOn) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(platform::processors(), CPU_COUNT(&all));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &all)) continue;
    CPU_SET(cpu, &one);
    break;
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(platform::processors(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
