// Page assembly: pass order, escaping for a script, missing data and parts.
#include "app/pages.h"

#include <gtest/gtest.h>

#include "app/host.h"

namespace {

// The pages of a run whose token is "t0k".
std::string fillPage(std::string_view tmpl, const std::optional<std::string>& data,
                     const std::optional<std::vector<std::string>>& parts) {
  return app::fillPage(tmpl, "t0k", data, parts);
}

}  // namespace

TEST(FillPage, FillsTheRunsValues) {
  std::string page =
      fillPage("__TITLE__ __VERSION__ __APPID__ __TITLE__ __TOKEN__", std::nullopt, std::nullopt);
  EXPECT_EQ(page, "Pelmora 1.0.0 KorvidLabels Pelmora t0k");
}

TEST(FillPage, MissingDataAndPartsAreNull) {
  EXPECT_EQ(fillPage("__DATA__|__PARTS__", std::nullopt, std::nullopt), "null|null");
  EXPECT_EQ(fillPage("__DATA__|__PARTS__", std::string("{}"), std::vector<std::string>{}), "{}|[]");
  EXPECT_EQ(fillPage("__PARTS__", std::nullopt, std::vector<std::string>{"<a>", "b"}),
            R"(["\u003ca\u003e","b"])");
}

TEST(FillPage, JobTextIsNeverScannedAgain) {
  std::string data = R"({"t":"__TOKEN__ __TITLE__ </script> x)"
                     "\xE2\x80\xA8\xE2\x80\xA9"
                     R"("})";
  std::string page = fillPage("<script>var D = __DATA__;</script>", data, std::nullopt);
  EXPECT_EQ(
      page,
      R"(<script>var D = {"t":"__TOKEN__ __TITLE__ \u003c/script> x\u2028\u2029"};</script>)");
}

TEST(FillPage, SignatureAndImagesAreFilledByLaterPasses) {
  std::string page = fillPage("__SIG__", std::nullopt, std::nullopt);
  EXPECT_EQ(page.find("__EMBLEM__"), std::string::npos);
  EXPECT_NE(page.find("<footer class=\"sig\">"), std::string::npos);
  EXPECT_NE(page.find("src=\"data:image/png;base64,iVBOR"), std::string::npos);
  EXPECT_EQ(page.back(), '\n');
  // A placeholder that only the first pass knows is left alone by later ones.
  EXPECT_EQ(fillPage("__CORE_", std::nullopt, std::nullopt), "__CORE_");
}

TEST(FillPage, MainPageCarriesEveryPieceOnce) {
  std::string page = fillPage(app::mainTemplate(), std::nullopt, std::nullopt);
  for (const char* placeholder :
       {"__APPID__",      "__VERSION__", "__TITLE__",    "__LOGO__",    "__BASECSS__",
        "__BASEHTML__",   "__CORE__",    "__BEAT__",     "__BASEJS__",  "__CSV__",
        "__CELLFORMAT__", "__ODS__",     "__LISTFILE__", "__LISTOUT__", "__SAVER__",
        "__EDITOR__",     "__SIG__",     "__EMBLEM__",   "__DATA__",    "__PARTS__"}) {
    EXPECT_EQ(page.find(placeholder), std::string::npos) << placeholder;
  }
  EXPECT_NE(page.find("data-app=\"KorvidLabels\""), std::string::npos);
}

TEST(ScriptEscape, OnlyTheThreeCharactersChange) {
  EXPECT_EQ(app::scriptEscape("a<b>c&\xE2\x80\xA8"), "a\\u003cb>c&\\u2028");
}

TEST(Token, IsFortyEightLowercaseHexDigits) {
  std::string a = app::newToken(), b = app::newToken();
  EXPECT_EQ(a.size(), 48u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_EQ(app::randomHex(10).size(), 20u);
}
