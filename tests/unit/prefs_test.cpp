// The preferences file: its exact written form and a reader that forgives.
#include "app/prefs.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Seen = std::map<std::string, bool>;

TEST(EncodePrefs, ExactForm) {
  struct Case {
    bool accepted;
    Seen seen;
    std::string want;
  } cases[] = {
      {false, {}, "{\n \"accepted\": false\n}"},
      {true, {{"a", true}}, "{\n \"accepted\": true,\n \"seen\": {\n  \"a\": true\n }\n}"},
      {true,
       {{"zeta", true}, {"Alpha", false}, {"beta", true}},
       "{\n \"accepted\": true,\n \"seen\": {\n  \"Alpha\": false,\n  \"beta\": true,\n  \"zeta\": "
       "true\n }\n}"},
      {false,
       {{"<b>&\"q\"", true}},
       "{\n \"accepted\": false,\n \"seen\": {\n  \"\\u003cb\\u003e\\u0026\\\"q\\\"\": true\n "
       "}\n}"},
      {false,
       {{"\xD7\x90", true}},
       "{\n \"accepted\": false,\n \"seen\": {\n  \"\xD7\x90\": true\n }\n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(encodePrefs(c.accepted, c.seen), c.want);
}

TEST(DecodePrefs, OverDefaults) {
  struct Case {
    std::string text;
    bool accepted;
    Seen seen;
  } cases[] = {
      {"", false, {}},
      {"not json", false, {}},
      {"{\"accepted\":true", false, {}},      // cut short
      {"{\"accepted\":true} {}", false, {}},  // more than one value
      {"[true]", false, {}},
      {"null", false, {}},
      {"{\"accepted\":true,\"seen\":null}", true, {}},
      {"{\"accepted\":\"yes\",\"seen\":{\"a\":true}}", false, {{"a", true}}},
      {"{\"accepted\":true,\"seen\":[\"a\"]}", true, {}},
      {"{\"accepted\":null,\"seen\":{\"a\":true,\"b\":false}}", false, {{"a", true}, {"b", false}}},
      {"{\"seen\":{\"a\":1,\"b\":\"true\",\"c\":null}}",
       false,
       {{"a", false}, {"b", false}, {"c", false}}},
      {"{\"Accepted\":true,\"SEEN\":{\"x\":true}}", true, {{"x", true}}},
      {"{\"accepted\":true,\"seen\":{\"a\":true,\"a\":false}}", true, {{"a", false}}},
      {" \n{\"accepted\":true,\"other\":{\"deep\":[1,2]}}\n", true, {}},
  };
  for (const auto& c : cases) {
    Prefs p = decodePrefs(c.text);
    EXPECT_EQ(p.accepted, c.accepted) << c.text;
    EXPECT_EQ(p.seen, c.seen) << c.text;
  }
}

TEST(DecodePrefs, ReadsWhatEncodeWrites) {
  Seen seen = {{"ad-1", true}, {"<x>", true}, {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", false}};
  Prefs p = decodePrefs(encodePrefs(true, seen));
  EXPECT_TRUE(p.accepted);
  EXPECT_EQ(p.seen, seen);
}

}  // namespace
}  // namespace app
