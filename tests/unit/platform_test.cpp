// Windows command-line quoting, checked against the parser's rules.
#include "platform/platform.h"

#include <gtest/gtest.h>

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

TEST(Paths, Utf8RoundTrip) {
  std::string name = "גיבוי מדבקות (2).lovanta";
  EXPECT_EQ(platform::pathText(platform::u8path(name)), name);
}
