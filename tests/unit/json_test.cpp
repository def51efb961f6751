// The host's JSON: first value with its exact text, key lookup, safe output.
#include "base/json.h"

#include <gtest/gtest.h>

using namespace base::json;

TEST(JsonFirstValue, TakesTheFirstValueOnly) {
  struct Case {
    std::string in, raw;
  } cases[] = {
      {"{} trailing", "{}"},
      {"  \n\t[1, 2]  [3]", "[1, 2]"},
      {"null", "null"},
      {"\"a\\\"b\" x", "\"a\\\"b\""},
      {"1.50e+3,", "1.50e+3"},
      {"-0 ", "-0"},
      {"{\"a\":{\"b\":[true,false,null]}}}}", "{\"a\":{\"b\":[true,false,null]}}"},
  };
  for (const auto& c : cases) {
    auto v = firstValue(c.in);
    ASSERT_TRUE(v.has_value()) << c.in;
    EXPECT_EQ(*v, c.raw) << c.in;
  }
}

TEST(JsonFirstValue, RefusesWhatIsNotJson) {
  for (std::string bad : {"", "   ", "{", "[1,]", "{\"a\" 1}", "1.", "tru", "\"\x01\"", "\"\\x\"",
                          "{'a':1}", "[1 2]", "\"unterminated"}) {
    EXPECT_FALSE(firstValue(bad).has_value()) << bad;
  }
}

TEST(JsonFirstValue, DeepNestingCostsNoStack) {
  std::string deep(9000, '[');
  deep += std::string(9000, ']');
  EXPECT_TRUE(firstValue(deep).has_value());
  std::string tooDeep(200000, '[');
  EXPECT_FALSE(firstValue(tooDeep).has_value());
}

TEST(JsonValue, MembersMatchExactlyFirstThenRegardlessOfCase) {
  auto doc = parseFirst(R"({"URL":"upper","url":"exact","Name":"n","n":[1,"x",{"k":2}]})");
  ASSERT_TRUE(doc);
  auto root = doc->root();
  EXPECT_EQ(root.member("url")->str(), "exact");
  EXPECT_EQ(root.member("uRl")->str(),
            "exact");  // the last of the folded matches, as with repeated keys
  EXPECT_EQ(root.member("name")->str(), "n");
  EXPECT_FALSE(root.member("missing"));
  auto items = root.member("n")->items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].integer(), 1);
  EXPECT_EQ(items[1].str(), "x");
  EXPECT_EQ(items[2].member("k")->raw(), "2");
  EXPECT_EQ(root.size(), 4u);
}

TEST(JsonValue, StringsDecode) {
  struct Case {
    std::string lit, text;
  } cases[] = {
      {R"("a\nb\t\"\\\/")", "a\nb\t\"\\/"},
      {R"("\u05d0\u05D1")", "אב"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud83d x")", "\xEF\xBF\xBD x"},
      {"\"\xff\"", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    auto doc = parseFirst(c.lit);
    ASSERT_TRUE(doc) << c.lit;
    EXPECT_EQ(doc->root().str(), c.text) << c.lit;
  }
}

TEST(JsonValue, IntegersAreWholeNumbersWithoutFraction) {
  auto doc = parseFirst("[7, -3, 1.0, 1e2, 99999999999999999999]");
  auto items = doc->root().items();
  EXPECT_EQ(items[0].integer(), 7);
  EXPECT_EQ(items[1].integer(), -3);
  EXPECT_FALSE(items[2].integer());
  EXPECT_FALSE(items[3].integer());
  EXPECT_FALSE(items[4].integer());
  EXPECT_EQ(items[3].number(), 100.0);
}

TEST(JsonCompact, DropsSpaceKeepsNumbersEscapesHtml) {
  EXPECT_EQ(compact("{ \"a\" : [ 1.50 , 1e2 , -0 ] ,\n \"b\":\"x y\" }"),
            R"({"a":[1.50,1e2,-0],"b":"x y"})");
  EXPECT_EQ(compact("\"</script>&\xE2\x80\xA8\xE2\x80\xA9\\\"<\""),
            R"("\u003c/script\u003e\u0026\u2028\u2029\"\u003c")");
}

TEST(JsonDump, IsCompactAndHtmlSafe) {
  nlohmann::json v = {{"error", "<b>&\xE2\x80\xA8"}, {"n", 1}};
  EXPECT_EQ(dump(v), R"({"error":"\u003cb\u003e\u0026\u2028","n":1})");
  EXPECT_EQ(dump(nlohmann::json("\xff")), "\"\xEF\xBF\xBD\"");
  EXPECT_EQ(quote("a\"b"), R"("a\"b")");
}

TEST(JsonValid, WholeTextMustBeOneValue) {
  EXPECT_TRUE(isValid(" {\"a\":1} \n"));
  EXPECT_FALSE(isValid("{} {}"));
  EXPECT_FALSE(isValid("{\"a\":"));
}

TEST(JsonValue, ShallowParseKeepsRawTextOfDeeperValues) {
  std::string text = R"({"name":"n","parts":["a","b"],"data":{"design":{"x":[1,2,{"y":3}]}}})";
  auto doc = parseFirst(text, 2);
  ASSERT_TRUE(doc);
  auto root = doc->root();
  EXPECT_EQ(root.member("name")->str(), "n");
  ASSERT_EQ(root.member("parts")->items().size(), 2u);
  EXPECT_EQ(root.member("parts")->items()[1].str(), "b");
  auto data = root.member("data");
  EXPECT_EQ(data->raw(), R"({"design":{"x":[1,2,{"y":3}]}})");
  EXPECT_EQ(data->member("design")->raw(), R"({"x":[1,2,{"y":3}]})");
  EXPECT_TRUE(data->member("design")->items().empty());  // below the recorded depth
  EXPECT_EQ(data->member("design")->size(), 1u);         // but counted
  EXPECT_EQ(parseFirst(R"([[1,[2,3],4],[]])", 1)->root().items()[0].size(), 3u);
  EXPECT_FALSE(parseFirst(R"({"a":[1,}])", 0).has_value());  // still checked in full
}
