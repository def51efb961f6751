// PDF pages set on the true A4 sheet: the browser's rounded A4 becomes A4 and its drawing
// moves by the difference, at the front of the first content stream; pages that are not
// the browser's A4 stay as they are, with the reason.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pdf/sheet.h"

namespace pdf {
namespace {

Object page(const std::string& box, const std::string& contents, const std::string& more = "") {
  return Object{
      "<</Type /Page /Parent 1 0 R /MediaBox " + box + more + " /Contents " + contents + ">>",
      std::nullopt};
}
Object stream(const std::string& plain) {
  return Object{"<</Filter /FlateDecode /Length 0>>", deflate(plain)};
}
std::string plain(const Object& o) { return inflate(*o.data).value_or("(not inflated)"); }

const std::string kBrowserA4 = "[0 0 594.95996 841.91998]";
const std::string kDrawing = ".23999999 0 0 -.23999999 0 841.91998 cm\n/X5 Do\n";
const std::string kMove = "1 0 0 1 0.3156 -0.0302 cm\n";
const std::string kA4 = "[0 0 595.2756 841.8898]";

TEST(PdfSheet, TheBrowsersA4BecomesA4WithItsDrawingMovedInTheSharedFirstStream) {
  // Two pages as the packer leaves them: a first and a last stream shared, a middle own.
  std::map<int, Object> objects{
      {1, {"<</Type /Pages /Kids [2 0 R 3 0 R] /Count 2>>", std::nullopt}},
      {2, page(kBrowserA4, "[4 0 R 5 0 R 7 0 R]")},
      {3, page(kBrowserA4, "[4 0 R 6 0 R 7 0 R]")},
      {4, stream(kDrawing)},
      {5, stream("/F1 Tf\n")},
      {6, stream("/F2 Tf\n")},
      {7, stream("Q\n")},
  };
  int next = 8;
  EXPECT_EQ(setPagesOnA4(objects, next), std::nullopt);
  EXPECT_EQ(next, 8);  // no stream of its own
  EXPECT_EQ(objects.at(2).value,
            "<</Type /Page /Parent 1 0 R /MediaBox " + kA4 + " /Contents [4 0 R 5 0 R 7 0 R]>>");
  EXPECT_EQ(objects.at(3).value,
            "<</Type /Page /Parent 1 0 R /MediaBox " + kA4 + " /Contents [4 0 R 6 0 R 7 0 R]>>");
  // Moved once, not once for each page.
  EXPECT_EQ(plain(objects.at(4)), kMove + kDrawing);
  EXPECT_EQ(plain(objects.at(5)), "/F1 Tf\n");
  EXPECT_EQ(plain(objects.at(7)), "Q\n");
}

TEST(PdfSheet, AFirstStreamOthersUseTooGetsTheMoveAsAStreamOfItsOwn) {
  // [what, the objects, the first page's contents after]
  struct Case {
    const char* what;
    std::map<int, Object> objects;
    std::string after;
  };
  std::vector<Case> cases;
  // One page's single stream, also drawn by a form: the form must not move.
  cases.push_back({"a stream a form draws too",
                   {{2, page(kBrowserA4, "4 0 R")},
                    {4, stream(kDrawing)},
                    {5, {"<</Type /XObject /Subtype /Form /Contents 4 0 R>>", std::nullopt}}},
                   "[9 0 R 4 0 R]"});
  // Pages of two sizes starting with one stream.
  cases.push_back({"pages of two sizes",
                   {{2, page(kBrowserA4, "[4 0 R 5 0 R]")},
                    {3, page("[0 0 595 842]", "[4 0 R 5 0 R]")},
                    {4, stream(kDrawing)},
                    {5, stream("Q\n")}},
                   "[9 0 R 4 0 R 5 0 R]"});
  // A first stream that is not Flate alone.
  cases.push_back({"a stream in another filter",
                   {{2, page(kBrowserA4, "4 0 R")},
                    {4, {"<</Filter /ASCIIHexDecode /Length 2>>", std::string("00")}}},
                   "[9 0 R 4 0 R]"});
  for (auto& c : cases) {
    int next = 9;
    const auto before = c.objects.at(4).data;
    EXPECT_EQ(setPagesOnA4(c.objects, next), std::nullopt) << c.what;
    EXPECT_EQ(c.objects.at(2).value,
              "<</Type /Page /Parent 1 0 R /MediaBox " + kA4 + " /Contents " + c.after + ">>")
        << c.what;
    EXPECT_EQ(c.objects.at(4).data, before) << c.what;
    ASSERT_TRUE(c.objects.contains(9)) << c.what;
    EXPECT_EQ(c.objects.at(9).data, kMove) << c.what;
  }
}

TEST(PdfSheet, PagesThatAreNotTheBrowsersA4StayAsTheyAre) {
  // [page's box, more entries, why]
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"[0 0 612 792]", "", "page 2 is 612 x 792 points, not A4"},
      {"[0 0 594.95996 841.91998]", " /Rotate 90", "page 2 has a /Rotate"},
      {"[0 0 594.95996 841.91998]", " /CropBox [0 0 500 500]", "page 2 has a /CropBox"},
      {"[10 0 604.95996 841.91998]", "", "page 2's MediaBox does not start at the origin"},
      {"[0 0 594.95996]", "", "page 2 has a MediaBox that is not four numbers"},
      {"3 0 R", "", "page 2 has a MediaBox that is not four numbers"},
  };
  for (const auto& [box, more, why] : cases) {
    std::map<int, Object> objects{{2, page(box, "4 0 R", more)}, {4, stream(kDrawing)}};
    const auto before = objects;
    int next = 9;
    EXPECT_EQ(setPagesOnA4(objects, next), why) << box << more;
    EXPECT_EQ(next, 9);
    EXPECT_EQ(objects.at(2).value, before.at(2).value) << box << more;
    EXPECT_EQ(objects.at(4).data, before.at(4).data) << box << more;
  }
  // One page that is not A4 keeps the others as they are too.
  std::map<int, Object> objects{
      {2, page(kBrowserA4, "4 0 R")}, {3, page("[0 0 612 792]", "4 0 R")}, {4, stream(kDrawing)}};
  int next = 9;
  EXPECT_EQ(setPagesOnA4(objects, next), "page 3 is 612 x 792 points, not A4");
  EXPECT_NE(objects.at(2).value.find(kBrowserA4), std::string::npos);
  // A page without its own box (one inherited from its parent) is not judged.
  std::map<int, Object> inherited{
      {2, {"<</Type /Page /Parent 1 0 R /Contents 4 0 R>>", std::nullopt}}, {4, stream(kDrawing)}};
  EXPECT_EQ(setPagesOnA4(inherited, next), "page 2 has no MediaBox of its own");
}

TEST(PdfSheet, ExactA4StaysAsItIs) {
  std::map<int, Object> objects{{2, page(kA4, "4 0 R")}, {4, stream(kDrawing)}};
  int next = 9;
  EXPECT_EQ(setPagesOnA4(objects, next), std::nullopt);
  EXPECT_EQ(next, 9);
  EXPECT_EQ(plain(objects.at(4)), kDrawing);
  EXPECT_EQ(objects.at(2).value, page(kA4, "4 0 R").value);
}

}  // namespace
}  // namespace pdf
