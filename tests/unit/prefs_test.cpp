// The preferences file: its exact written form and a reader that forgives.
#include "store/prefs.h"

#include <gtest/gtest.h>

namespace store {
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

SavedSheet printShop() {
  SavedSheet s;
  s.name = "\xD7\x94\xD7\x93\xD7\xA4\xD7\x95\xD7\xA1";  // "הדפוס"
  s.cols = 3, s.rows = 7, s.w = 63.5, s.h = 38.1, s.top = 15.15, s.side = 7.2, s.gx = 2.5, s.gy = 0;
  return s;
}

TEST(EncodePrefs, SheetsAfterTheMarks) {
  Prefs p{true, {{"a", true}}, {printShop()}};
  EXPECT_EQ(
      encodePrefs(p),
      "{\n \"accepted\": true,\n \"seen\": {\n  \"a\": true\n },\n \"sheets\": [\n  {\n   "
      "\"cols\": 3.0,\n   \"gx\": 2.5,\n   \"gy\": 0.0,\n   \"h\": 38.1,\n   \"name\": "
      "\"\xD7\x94\xD7\x93\xD7\xA4\xD7\x95\xD7\xA1\",\n   \"round\": false,\n   \"rows\": 7.0,\n   "
      "\"side\": 7.2,\n   \"top\": 15.15,\n   \"w\": 63.5\n  }\n ]\n}");
  // Without sheets the file is as it always was.
  EXPECT_EQ(encodePrefs(Prefs{false, {}, {}}), "{\n \"accepted\": false\n}");
}

TEST(DecodePrefs, SheetsThatDoNotReadAreSkipped) {
  const std::string good =
      R"({"name":"a","cols":2,"rows":5,"w":85,"h":55,"top":11,"side":15,"gx":10,"gy":0,"round":true})";
  const std::string cases[] = {
      R"({"cols":2,"rows":5,"w":85,"h":55,"top":11,"side":15,"gx":10,"gy":0,"round":true})",
      R"({"name":"","cols":2,"rows":5,"w":85,"h":55,"top":11,"side":15,"gx":10,"gy":0,"round":true})",
      R"({"name":"  ","cols":2,"rows":5,"w":85,"h":55,"top":11,"side":15,"gx":10,"gy":0,"round":true})",
      R"({"name":7,"cols":2,"rows":5,"w":85,"h":55,"top":11,"side":15,"gx":10,"gy":0,"round":true})",
      R"({"name":"b","cols":"2","rows":5,"w":85,"h":55,"top":11,"side":15,"gx":10,"gy":0,"round":true})",
      R"({"name":"b","rows":5,"w":85,"h":55,"top":11,"side":15,"gx":10,"gy":0,"round":true})",
      R"({"name":"b","cols":2,"rows":5,"w":85,"h":55,"top":11,"side":15,"gx":10,"gy":0,"round":1})",
      R"({"name":"b","cols":2,"rows":5,"w":1e999,"h":55,"top":11,"side":15,"gx":10,"gy":0,"round":true})",
      R"([1])",
      R"(null)",
  };
  for (const std::string& bad : cases) {
    Prefs p = decodePrefs("{\"accepted\":true,\"sheets\":[" + bad + "," + good + "]}");
    ASSERT_EQ(p.sheets.size(), 1u) << bad;
    EXPECT_EQ(p.sheets[0].name, "a") << bad;
    EXPECT_EQ(p.sheets[0].side, 15) << bad;
    EXPECT_TRUE(p.sheets[0].round) << bad;
    EXPECT_TRUE(p.accepted);
  }
  EXPECT_TRUE(decodePrefs(R"({"accepted":true,"sheets":{"a":1}})").sheets.empty());
  // The first 50 stay.
  std::string many = "{\"sheets\":[";
  for (int i = 0; i < 60; ++i) many += (i ? "," : "") + good;
  EXPECT_EQ(decodePrefs(many + "]}").sheets.size(), kSheetsKept);
}

TEST(DecodePrefs, ReadsTheSheetsEncodeWrites) {
  SavedSheet round = printShop();
  round.name = "<round> & \"q\"";
  round.round = true;
  round.w = 1.0 / 3;
  Prefs p{false, {}, {printShop(), round}};
  EXPECT_EQ(decodePrefs(encodePrefs(p)).sheets, p.sheets);
}

TEST(PrinterOffset, WrittenOnlyWhenSetAndReadBackInTenthsWithinBounds) {
  // Zero is left out, so files without a calibration stay as they always were.
  EXPECT_EQ(encodePrefs(Prefs{true, {}, {}, {}}), "{\n \"accepted\": true\n}");
  Prefs p{true, {}, {}, {-0.8, 2.5}};
  EXPECT_EQ(encodePrefs(p),
            "{\n \"accepted\": true,\n \"printer\": {\n  \"dx\": -0.8,\n  \"dy\": 2.5\n }\n}");
  EXPECT_EQ(decodePrefs(encodePrefs(p)).printer, (PrinterOffset{-0.8, 2.5}));
  // [the file's "printer", the offset read]
  const std::vector<std::pair<std::string, PrinterOffset>> cases{
      {R"({"dx":-0.8,"dy":0})", {-0.8, 0}},
      {R"({"dx":1.26,"dy":-9.94})", {1.3, -9.9}},
      {R"({"dx":10,"dy":-10})", {10, -10}},
      {R"({"dx":-0.04,"dy":0.04,"more":1})", {0, 0}},
      {R"({"dx":10.01,"dy":0})", {0, 0}},
      {R"({"dx":"1","dy":0})", {0, 0}},
      {R"({"dx":1})", {0, 0}},
      {R"({"dx":1e999,"dy":0})", {0, 0}},
      {R"([1,2])", {0, 0}},
      {R"(null)", {0, 0}},
  };
  for (const auto& [text, want] : cases) {
    Prefs read = decodePrefs(R"({"accepted":true,"seen":{"a":true},"printer":)" + text + "}");
    EXPECT_EQ(read.printer, want) << text;
    EXPECT_TRUE(read.accepted) << text;
    EXPECT_EQ(read.seen.size(), 1u) << text;
  }
  // A rounded -0 is written as 0.
  auto zero = decodePrefs(R"({"printer":{"dx":-0.01,"dy":3}})");
  EXPECT_EQ(encodePrefs(zero),
            "{\n \"accepted\": false,\n \"printer\": {\n  \"dx\": 0.0,\n  \"dy\": 3.0\n }\n}");
}

}  // namespace
}  // namespace store
