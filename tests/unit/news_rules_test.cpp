// The feed's rules without the network: version comparison, announcement ids,
// the "until" and link rules, the shapes of the announcements file, the reply.
#include <gtest/gtest.h>

#include "news/ads.h"
#include "news/feed.h"
#include "news/version.h"

namespace news {
namespace {

TEST(NewerThan, ComparesTheFirstThreePartsAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  } cases[] = {
      {"1.10.0", "1.9.0", true},
      {"1.9.0", "1.10.0", false},
      {"2", "1.0.0", true},
      {"1.0.0.5", "1.0.0", false},  // only three parts count
      {"1.0.0", "1.0.0", false},
      {"1.0.1", "1.0.0", true},
      {"1.0", "1.0.0", false},       // a missing part is 0
      {"v2.0.0", "1.0.0", false},    // a part starting with a letter is 0
      {"1.2beta.0", "1.1.9", true},  // leading digits only
      {"1.01.0", "1.1.0", false},    // leading zeros do not count
      {"", "0.0.0", false},
      {"99999999999999999999999.0.0", "99999999999999999999998.9.9", true},  // no overflow
      {"1..1", "1.0.0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(newerThan(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(ShortestNumber, GoStyleShortestWithExponentRule) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {12, "12"},
      {7, "7"},
      {0, "0"},
      {-0.0, "-0"},
      {1e6, "1e+06"},
      {999999, "999999"},
      {1234567, "1.234567e+06"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},
      {123456.5, "123456.5"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortestNumber(c.v), c.text) << c.text;
}

TEST(CentralAd, IdForms) {
  struct Case {
    const char* json;
    const char* id;
  } cases[] = {
      {R"({"id":"  spring sale \n","title":"t"})", "spring sale"},
      {R"({"id":"\u00a0x\u3000","title":"t"})", "x"},
      {R"({"id":7,"title":"t"})", "7"},
      {R"({"id":1e6,"title":"t"})", "1e+06"},
      {R"({"id":1000000,"title":"t"})", "1e+06"},
      {R"({"id":2.50,"title":"t"})", "2.5"},
      {R"({"id":true,"title":"t"})", "true"},
      {R"({"id":false,"title":"t"})", "false"},
      {R"({"ID":"upper","title":"t"})", "upper"},
      {R"({"id":{"a": [1, 2]},"title":"t"})", R"({"a": [1, 2]})"},
      {R"({"id":[],"title":"t"})", "[]"},
      {R"({"id":null,"title":"t","text":"x"})", "t|x"},
      {R"({"id":"   ","title":"t","text":"x"})", "t|x"},
      {R"({"title":"t","body":"b"})", "t|b"},
  };
  for (const auto& c : cases) {
    const auto ads = showable(decodeAds(c.json), "2024-01-01");
    ASSERT_EQ(ads.size(), 1u) << c.json;
    EXPECT_EQ(ads[0].ID, c.id) << c.json;
  }
}

TEST(CentralAd, FieldsAndFallbacks) {
  const auto ads = showable(decodeAds(R"({"ads":[
      {"title":"T","body":"B","text":"ignored","linkText":"LT","label":"ignored",
       "link":"https://x.example/","until":"2099-12-31"},
      {"TITLE":"","Text":"only text","Label":"L"}]})"),
                            "2024-01-01");
  ASSERT_EQ(ads.size(), 2u);
  EXPECT_EQ(ads[0].Title, "T");
  EXPECT_EQ(ads[0].Text, "B");
  EXPECT_EQ(ads[0].Label, "LT");
  EXPECT_EQ(ads[0].Link, "https://x.example/");
  EXPECT_EQ(ads[0].Until, "2099-12-31");
  EXPECT_EQ(ads[1].Title, "");
  EXPECT_EQ(ads[1].Text, "only text");
  EXPECT_EQ(ads[1].Label, "L");
  EXPECT_EQ(ads[1].ID, "|only text");
}

TEST(Showable, UntilAndLinkRules) {
  struct Case {
    const char* json;
    bool shown;
    const char* link;
    const char* label;
  } cases[] = {
      {R"({"text":"x","until":"2024-05-10"})", true, "", ""},   // the day itself
      {R"({"text":"x","until":"2024-05-09"})", false, "", ""},  // the day before
      {R"({"text":"x","until":"2024-05-11"})", true, "", ""},
      {R"({"text":"x","until":"soon"})", true, "", ""},  // any text sorts as text
      {R"({"text":"x","until":"1999"})", false, "", ""},
      {R"({"text":"x","until":""})", true, "", ""},
      {R"({"title":"","text":"","body":"","link":"https://x.example/"})", false, "", ""},
      {R"({"text":"x","link":"https://a","label":"go"})", true, "https://a", "go"},
      {R"({"text":"x","link":"http://a.example/","label":"go"})", true, "", "go"},
      {R"({"text":"x","link":"HTTPS://a.example/","label":"go"})", true, "", "go"},
      {R"({"text":"x","link":"https:/","label":"go"})", true, "", "go"},
      {R"({"text":"x","link":"javascript:void 0"})", true, "", ""},
  };
  for (const auto& c : cases) {
    const auto ads = showable(decodeAds(c.json), "2024-05-10");
    ASSERT_EQ(ads.size(), c.shown ? 1u : 0u) << c.json;
    if (!c.shown) continue;
    EXPECT_EQ(ads[0].Link, c.link) << c.json;
    EXPECT_EQ(ads[0].Label, c.label) << c.json;
  }
}

TEST(DecodeAds, ListObjectOrNothing) {
  struct Case {
    const char* json;
    std::vector<std::string> titles;
  } cases[] = {
      {R"({"ads":[{"title":"a"},{"title":"b"}]})", {"a", "b"}},
      {R"({"ADS":[{"title":"a"}]})", {"a"}},
      {R"({"title":"one","body":"x"})", {"one"}},
      // An empty or missing list: the object itself is the announcement.
      {R"({"ads":[],"title":"self"})", {"self"}},
      {R"({"ads":null,"title":"self"})", {"self"}},
      // A wrong type anywhere in the list fails it whole; the object then has no text.
      {R"({"ads":[{"title":"a"},{"title":5}]})", {}},
      {R"({"ads":[{"title":"a"},"b"]})", {}},
      {R"({"ads":[{"title":"a"}],"title":"self"})", {"a"}},
      {R"({"ads":[{"title":"a"},{"id":1e999}],"title":"self"})", {"self"}},
      {R"({"ads":"no","title":"self"})", {"self"}},
      {R"({"ads":[{"title":"a"}, null]})", {"a"}},  // null entry: empty, dropped
      // A top-level list is neither shape.
      {R"([{"title":"a"}])", {}},
      {R"("text")", {}},
      {R"(null)", {}},
      {R"({"title":["not","text"]})", {}},
      {R"({"title":"a"} trailing garbage)", {"a"}},
      {R"({"title":"a")", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> titles;
    for (const auto& a : decodeAds(c.json))
      if (!a.Title.empty()) titles.push_back(a.Title);
    EXPECT_EQ(titles, c.titles) << c.json;
  }
}

TEST(DecodeAds, DeepNestingIsHandledWithoutRecursion) {
  auto nested = [](std::size_t depth) {
    return R"({"id":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"title":"deep"})";
  };
  const auto ads = showable(decodeAds(nested(5000)), "2024-01-01");
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_EQ(ads[0].ID.size(), 10000u);
  EXPECT_NE(newsJson(news{.Ads = ads}).find(R"("title":"deep")"), std::string::npos);
  // Deeper than the reader takes: no announcements, and nothing breaks.
  EXPECT_TRUE(decodeAds(nested(200000)).empty());
}

const FeedConfig kConfig{.versionUrl = "https://site.example/apps/lovantik/version.json",
                         .adsUrl = "https://site.example/apps/lovantik/ads.json",
                         .siteRoot = "https://site.example/",
                         .caFile = {},
                         .version = "1.0.0"};

TEST(AssembleNews, VersionFile) {
  using Result = std::expected<std::string, std::string>;
  struct Case {
    Result file;
    bool error;
    const char* latest;
    const char* url;
    const char* notes;
    bool newer;
  } cases[] = {
      {R"({"version":"1.0.1","url":"http://dl.example/x.exe"})", false, "1.0.1",
       "https://site.example/", "", true},
      {R"({"version":"1.2.0","url":"https://dl.example/x.exe","notes":"n"})", false, "1.2.0",
       "https://dl.example/x.exe", "n", true},
      {R"({"Version":"0.9","URL":"https://dl.example/"})", false, "0.9", "https://dl.example/", "",
       false},
      {R"({})", false, "", "https://site.example/", "", false},
      {R"({"other":1,"version":null})", false, "", "https://site.example/", "", false},
      {R"({"version":"1.0.0","url":"https:/"})", false, "1.0.0", "https://site.example/", "",
       false},
      {R"({"version":2})", true, "", "", "", false},
      {R"({"version":"2","notes":["x"]})", true, "", "", "", false},
      {R"(["2.0.0"])", true, "", "", "", false},
      {R"("2.0.0")", true, "", "", "", false},
      {R"(null)", true, "", "", "", false},
      {std::unexpected("status 404"), true, "", "", "", false},
  };
  for (const auto& c : cases) {
    const news n = assembleNews(c.file, std::unexpected("down"), kConfig, "2024-01-01");
    const std::string what = c.file ? *c.file : c.file.error();
    EXPECT_EQ(n.Error, c.error) << what;
    EXPECT_EQ(n.Latest, c.latest) << what;
    EXPECT_EQ(n.URL, c.url) << what;
    EXPECT_EQ(n.Notes, c.notes) << what;
    EXPECT_EQ(n.Newer, c.newer) << what;
    EXPECT_TRUE(n.Ads.empty());
  }
}

TEST(AssembleNews, AnnouncementsDoNotDependOnTheVersionFile) {
  const news n =
      assembleNews(std::unexpected("down"), R"({"title":"t","body":"b"})", kConfig, "2024-01-01");
  EXPECT_TRUE(n.Error);
  ASSERT_EQ(n.Ads.size(), 1u);
  EXPECT_EQ(n.Ads[0].ID, "t|b");
}

TEST(NewsJson, OrderAndOptionalMembers) {
  struct Case {
    news n;
    const char* json;
  } cases[] = {
      {news{.Error = true}, R"({"latest":"","url":"","newer":false,"ads":[],"error":true})"},
      {news{.Latest = "1.2.0", .URL = "https://d/", .Notes = "n", .Newer = true},
       R"({"latest":"1.2.0","url":"https://d/","notes":"n","newer":true,"ads":[]})"},
      {news{.Ads = {{.ID = "1", .Title = "", .Text = "t"},
                    {.ID = "2",
                     .Title = "T",
                     .Text = "",
                     .Link = "https://l",
                     .Label = "L",
                     .Until = "2024-01-01"}}},
       R"({"latest":"","url":"","newer":false,"ads":[{"id":"1","text":"t"},)"
       R"({"id":"2","title":"T","text":"","link":"https://l","label":"L","until":"2024-01-01"}]})"},
      // Markup characters are escaped; bytes that are not UTF-8 are replaced.
      {news{.Ads = {{.ID = "<a>&", .Text = "bad \xff\xfe end"}}},
       "{\"latest\":\"\",\"url\":\"\",\"newer\":false,\"ads\":[{\"id\":\"\\u003ca\\u003e\\u0026\","
       "\"text\":\"bad \xEF\xBF\xBD\xEF\xBF\xBD end\"}]}"},
  };
  for (const auto& c : cases) EXPECT_EQ(newsJson(c.n), c.json);
}

}  // namespace
}  // namespace news
