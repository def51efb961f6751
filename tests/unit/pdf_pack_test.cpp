// PDF packing: the packed file holds the same objects, found through its cross-reference
// stream; shared resources and page contents once; strings untouched; files it cannot take
// apart refused.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <vector>

#include "pdf/cmap.h"
#include "pdf/pack.h"
#include "support/pdf_files.h"

namespace pdf {
namespace {

using namespace pdf_files;

const std::string kContent = "q 1 0 0 -1 0 842 cm /X5 Do Q\n";
const std::string kForm = "BT /F1 12 Tf 1 0 0 -1 10 20 Tm <00030509> Tj ET\n";
const std::string kResources = "<</Font <</F1 7 0 R>>>>";
// Two pages, each drawing its own form, whose resources are the same text.
std::map<int, Obj> twoPages() {
  return {
      {1, {"<</Title (a \\) in (nested) text >> [)\n/Producer <FEFF0041>>>"}},
      {2, {"<</Type /Catalog\n/Pages 3 0 R>>"}},
      {3, {"<</Type /Pages\n/Kids [4 0 R 8 0 R]\n/Count 2>>"}},
      {4,
       {"<</Type /Page\n/Parent 3 0 R\n/Resources <</XObject <</X5 5 0 R>>>>\n/Contents 6 0 R>>"}},
      {5, streamObj("/Type /XObject\n/Subtype /Form\n/Resources " + kResources +
                        "\n/BBox [0 0 10 10]\n/Group <</Type /Group\n/S /Transparency>>\n",
                    kForm)},
      {6, streamObj("", kContent)},
      {7, {"<</Type /Font\n/Subtype /Type0>>"}},
      {8,
       {"<</Type /Page\n/Parent 3 0 R\n/Resources <</XObject <</X9 9 0 R>>>>\n/Contents 10 0 R>>"}},
      {9, streamObj("/Type /XObject\n/Subtype /Form\n/Resources " + kResources +
                        "\n/BBox [0 0 10 10]\n/Group <</Type /Group\n/S /Transparency>>\n",
                    kForm + kForm)},
      {10, streamObj("", std::regex_replace(kContent, std::regex("X5"), "X9"))},
  };
}
const std::string kTrailer = "<</Size 11\n/Root 2 0 R\n/Info 1 0 R>>";

// The two forms' content, written smaller: the second form's text object runs on from the
// first (same frame, so it moves by Td), its string as a literal.
using namespace std::string_literals;
const std::string kFormPacked = "BT\n/F1 12 Tf\n1 0 0 -1 10 20 Tm\n(\0\3\5\t)Tj\nET\n"s;
const std::string kTwoFormsPacked =
    "BT\n/F1 12 Tf\n1 0 0 -1 10 20 Tm\n(\0\3\5\t)Tj\n/F1 12 Tf\n0 0 Td\n(\0\3\5\t)Tj\nET\n"s;

TEST(PdfPack, PacksTheSameObjectsSmallerAndFindsEachThroughItsTable) {
  const std::string pdf = build(twoPages(), kTrailer);
  auto packed = pack(pdf);
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_LT(packed->size(), pdf.size());
  EXPECT_TRUE(packed->starts_with("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n"));
  EXPECT_TRUE(packed->ends_with("%%EOF\n"));
  std::string trailer;
  auto objects = readBack(*packed, &trailer);
  EXPECT_NE(trailer.find("/Root 2 0 R"), std::string::npos);
  EXPECT_NE(trailer.find("/Info 1 0 R"), std::string::npos);
  // [object, what it holds after packing]: values written without needless spaces,
  // strings with brackets and escapes byte for byte.
  const std::vector<std::pair<int, std::string>> values = {
      {1, "<</Title(a \\) in (nested) text >> [)/Producer<FEFF0041>>>"},
      {2, "<</Type/Catalog/Pages 3 0 R>>"},
      {3, "<</Type/Pages/Kids[4 0 R 8 0 R]/Count 2>>"},
      {7, "<</Type/Font/Subtype/Type0>>"},
  };
  for (const auto& [n, v] : values) EXPECT_EQ(objects.at(n).value, v) << n;
  // Each page draws its form's content itself, between what its stream drew before and
  // after the form (the same on both pages, so one stream each); the forms, the pages'
  // own streams and the transparency groups are gone, the resources are one object.
  std::smatch a, b;
  const std::regex page(
      "<</Type/Page/Parent 3 0 R/Resources (\\d+) 0 R/Contents\\[(\\d+) 0 R (\\d+) 0 R (\\d+) 0 "
      "R\\]>>");
  ASSERT_TRUE(std::regex_match(objects.at(4).value, a, page)) << objects.at(4).value;
  ASSERT_TRUE(std::regex_match(objects.at(8).value, b, page)) << objects.at(8).value;
  EXPECT_EQ(a[1], b[1]);
  EXPECT_EQ(objects.at(std::stoi(a[1])).value, "<</Font<</F1 7 0 R>>>>");
  EXPECT_EQ(a[2], b[2]);
  EXPECT_EQ(a[4], b[4]);
  EXPECT_EQ(objects.at(std::stoi(a[2])).data, "q\n1 0 0 -1 0 842 cm\nq\n0 0 10 10 re\nW\nn\n");
  EXPECT_EQ(objects.at(std::stoi(a[4])).data, "\nQ\nQ\n");
  EXPECT_EQ(a[3], "5");
  EXPECT_EQ(b[3], "9");
  EXPECT_TRUE(
      std::regex_match(objects.at(5).value, std::regex("<</Filter/FlateDecode/Length \\d+>>")))
      << objects.at(5).value;
  EXPECT_EQ(objects.at(5).data, kFormPacked);
  EXPECT_EQ(objects.at(9).data, kTwoFormsPacked);
  for (int gone : {6, 10}) EXPECT_FALSE(objects.count(gone)) << gone;
  EXPECT_EQ(packed->find("/Group"), std::string::npos);
}

// The packed file needs PDF 1.5 (its cross-reference stream); a later version stays, and a
// version byte that is no digit is no version.
TEST(PdfPack, TellsItsProgressInPagesAndStopsWhenTold) {
  const std::string pdf = build(twoPages(), kTrailer);
  std::vector<std::pair<int, int>> heard;
  auto packed = pack(pdf, nullptr, [&](int done, int total) {
    heard.emplace_back(done, total);
    return true;
  });
  ASSERT_TRUE(packed) << packed.error();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), std::make_pair(0, 2));
  EXPECT_EQ(heard.back(), std::make_pair(2, 2));
  for (size_t i = 1; i < heard.size(); ++i) EXPECT_GT(heard[i].first, heard[i - 1].first);
  // Told to stop at its first word, or halfway: it fails with kStopped.
  for (int stopAt : {0, 1}) {
    auto stopped = pack(pdf, nullptr, [&](int done, int) { return done < stopAt; });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), kStopped);
  }
  EXPECT_EQ(pack(pdf, nullptr, [](int, int) { return true; }), pack(pdf));
}

TEST(PdfPack, WritesVersionOnePointFiveOrTheLaterVersionGiven) {
  const std::vector<std::pair<char, std::string>> cases = {
      {'4', "%PDF-1.5\n"}, {'5', "%PDF-1.5\n"},    {'7', "%PDF-1.7\n"},
      {'A', "%PDF-1.5\n"}, {'\xFB', "%PDF-1.5\n"}, {'~', "%PDF-1.5\n"},
  };
  for (const auto& [given, header] : cases) {
    std::string pdf = build(twoPages(), kTrailer);
    pdf[7] = given;
    auto packed = pack(pdf);
    ASSERT_TRUE(packed) << packed.error();
    EXPECT_EQ(packed->substr(0, header.size()), header) << given;
  }
}

TEST(PdfPack, FormsThatPaintOtherwiseAloneStayFormsAndShareTheirPagesStream) {
  // A group with a colour space of its own blends in that space: the form stays.
  auto withSpace = twoPages();
  for (int n : {5, 9}) {
    const std::string group = "/S /Transparency>>";
    withSpace[n].value.replace(withSpace[n].value.find(group), group.size(),
                               "/S /Transparency\n/CS /DeviceRGB>>");
  }
  auto packed = pack(build(withSpace, kTrailer));
  ASSERT_TRUE(packed) << packed.error();
  std::string trailer;
  auto objects = readBack(*packed, &trailer);
  // The pages' content streams, alike but for the form's name, are one.
  EXPECT_EQ(objects.at(4).value,
            "<</Type/Page/Parent 3 0 R/Resources<</XObject<</Xp 5 0 R>>>>/Contents 6 0 R>>");
  EXPECT_EQ(objects.at(8).value,
            "<</Type/Page/Parent 3 0 R/Resources<</XObject<</Xp 9 0 R>>>>/Contents 6 0 R>>");
  EXPECT_EQ(objects.at(6).data, "q\n1 0 0 -1 0 842 cm\n/Xp Do\nQ\n");
  EXPECT_FALSE(objects.count(10));
  EXPECT_EQ(objects.at(5).data, kFormPacked);
  EXPECT_EQ(objects.at(9).data, kTwoFormsPacked);
  // The two forms name one shared resources object and one shared group.
  std::smatch a, b;
  const std::regex shared("/Resources (\\d+) 0 R/BBox\\[0 0 10 10\\]/Group (\\d+) 0 R");
  ASSERT_TRUE(std::regex_search(objects.at(5).value, a, shared)) << objects.at(5).value;
  ASSERT_TRUE(std::regex_search(objects.at(9).value, b, shared)) << objects.at(9).value;
  EXPECT_EQ(a[1], b[1]);
  EXPECT_EQ(a[2], b[2]);
  EXPECT_EQ(objects.at(std::stoi(a[1])).value, "<</Font<</F1 7 0 R>>>>");
  EXPECT_EQ(objects.at(std::stoi(a[2])).value, "<</Type/Group/S/Transparency/CS/DeviceRGB>>");
  EXPECT_EQ(packed->find(kResources), std::string::npos) << "no longer written out in the open";
}

TEST(PdfPack, KeepsTheGroupOfAFormThatMightPaintOtherwiseWithoutIt) {
  // [what the form holds, the text its dictionary says it in place of the plain one]
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
      {"a knockout group", {"/S /Transparency>>", "/S /Transparency\n/K true>>"}},
      {"see-through paint",
       {"/Resources <</Font", "/Resources <</ExtGState <</G1 <</ca .5>>>>\n/Font"}},
      {"a blend mode",
       {"/Resources <</Font", "/Resources <</ExtGState <</G1 <</BM /Multiply>>>>\n/Font"}},
      {"strokes fitted to the pixel grid",
       {"/Resources <</Font", "/Resources <</ExtGState <</G1 <</SA true /LW 7>>>>\n/Font"}},
      {"a picture", {"/Resources <</Font", "/Resources <</XObject <</Im1 7 0 R>>\n/Font"}},
      {"a matrix", {"/BBox [0 0 10 10]", "/BBox [0 0 10 10]\n/Matrix [2 0 0 2 0 0]"}},
      {"a box at fractions", {"/BBox [0 0 10 10]", "/BBox [0 0 10.5 10]"}},
  };
  for (const auto& [what, change] : cases) {
    auto objects = twoPages();
    for (int n : {5, 9}) {
      const size_t at = objects[n].value.find(change.first);
      ASSERT_NE(at, std::string::npos) << what;
      objects[n].value.replace(at, change.first.size(), change.second);
    }
    auto packed = pack(build(objects, kTrailer));
    ASSERT_TRUE(packed) << what << ": " << packed.error();
    std::string trailer;
    auto read = readBack(*packed, &trailer);
    EXPECT_NE(read.at(5).value.find("/Subtype/Form"), std::string::npos) << what;
    EXPECT_NE(read.at(4).value.find("/Contents 6 0 R"), std::string::npos)
        << what << ": " << read.at(4).value;
  }
}

TEST(PdfPack, RefusesWhatItCannotTakeApartWithCertainty) {
  const std::string good = build(twoPages(), kTrailer);
  auto changed = [](std::map<int, Obj> objects, int n, std::string value) {
    objects[n].value = std::move(value);
    return objects;
  };
  auto withLength = twoPages();
  withLength[6].value = "<</Filter /FlateDecode\n/Length 10 0 R>>";
  auto packedAlready = twoPages();
  packedAlready[6].value =
      "<</Type /ObjStm\n/Length " + std::to_string(packedAlready[6].data.size()) + ">>";
  std::string moved = good;
  moved.replace(moved.find("\n4 0 obj"), 8, "\n4 1 obj");
  auto cutShort = twoPages();
  cutShort[6].data.erase(0, 3);  // three bytes fewer than its /Length says
  std::string noTable = good;
  noTable.replace(noTable.rfind("startxref\n") + 10,
                  noTable.rfind("\n%%EOF") - noTable.rfind("startxref\n") - 10, "0");
  // [what is wrong, the reason it is refused for, the file]
  struct Case {
    std::string why, reason, pdf;
  };
  const std::vector<Case> cases = {
      {"not a PDF", "not a PDF", "hello"},
      {"cut before its table", "no startxref", good.substr(0, good.find("xref\n"))},
      {"pointing at no table", "not a cross-reference table", noTable},
      {"encrypted", "an encrypted file",
       build(twoPages(), "<</Size 11\n/Root 2 0 R\n/Encrypt 1 0 R>>")},
      {"updated", "an updated file", build(twoPages(), "<</Size 11\n/Root 2 0 R\n/Prev 9>>")},
      {"no root", "no root", build(twoPages(), "<</Size 11>>")},
      {"a length elsewhere", "a stream without a plain length", build(withLength, kTrailer)},
      {"already packed", "a packed file", build(packedAlready, kTrailer)},
      {"an object not where the table says", "object 4 is not where the table says", moved},
      {"a stream cut short", "bad stream end", build(cutShort, kTrailer)},
      {"an unclosed string", "object 1 breaks off",
       build(changed(twoPages(), 1, "<</Title (open>>"), kTrailer)},
  };
  for (const auto& c : cases) {
    auto packed = pack(c.pdf);
    ASSERT_FALSE(packed) << c.why;
    EXPECT_EQ(packed.error(), c.reason) << c.why;
  }
}

// One page drawing one form that shows text in a two-byte font (object 7), as the
// browser writes it; the form's content and further resources as given.
std::map<int, Obj> fontPage(const std::string& content, const std::string& moreResources = "",
                            const std::string& catalogExtra = "") {
  const std::string toUnicode =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 begincodespacerange\n"
      "<0000> <FFFF>\nendcodespacerange\n2 beginbfchar\n<0004> <05D0>\n<0009> <05D1>\nendbfchar\n"
      "1 beginbfrange\n<0080> <0081> <0030>\nendbfrange\nendcmap\nend\nend\n";
  return {
      {1, {"<</Title (t)>>"}},
      {2, {"<</Type /Catalog\n/Pages 3 0 R" + catalogExtra + ">>"}},
      {3, {"<</Type /Pages\n/Kids [4 0 R]\n/Count 1>>"}},
      {4,
       {"<</Type /Page\n/Parent 3 0 R\n/Resources <</XObject <</X5 5 0 R>>>>\n/Contents 6 0 R>>"}},
      {5, streamObj("/Type /XObject\n/Subtype /Form\n/Resources <</Font <</F1 7 0 R>>" +
                        moreResources + ">>\n/BBox [0 0 10 10]\n/Group <</S /Transparency>>\n",
                    content)},
      {6, streamObj("", "q /X5 Do Q\n")},
      {7,
       {"<</Type /Font\n/Subtype /Type0\n/BaseFont /AAAAAA+Heebo-Bold\n/Encoding /Identity-H\n"
        "/DescendantFonts [8 0 R]\n/ToUnicode 9 0 R>>"}},
      {8,
       {"<</Type /Font\n/Subtype /CIDFontType2\n/BaseFont /AAAAAA+Heebo-Bold\n"
        "/CIDSystemInfo <</Registry (Adobe)\n/Ordering (Identity)\n/Supplement 0>>\n"
        "/W [4 [500] 9 [600] 128 129 550]>>"}},
      {9, streamObj("", toUnicode)},
      {10, {"<</Ordering (x)>>"}},
  };
}

// A line of many glyphs: enough that one-byte codes pay for their maps.
std::string manyGlyphs(const std::string& before = "") {
  std::string text;
  for (int k = 0; k < 1600; ++k) text += "00040009 00800081";
  return before + "BT /F1 9 Tf 1 0 0 -1 1 8 Tm <" + text + "> Tj ET\n";
}

TEST(PdfPack, GivesAFontThatShowsManyGlyphsOneByteCodesWhereEveryUseIsKnown) {
  auto packed = pack(build(fontPage(manyGlyphs()), kTrailer));
  ASSERT_TRUE(packed) << packed.error();
  std::string trailer;
  auto objects = readBack(*packed, &trailer);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      objects.at(7).value, m,
      std::regex("/Encoding (\\d+) 0 R/DescendantFonts\\[8 0 R\\]/ToUnicode (\\d+) 0 R")))
      << objects.at(7).value;
  const Read& encoding = objects.at(std::stoi(m[1]));
  EXPECT_NE(encoding.value.find("/Type/CMap"), std::string::npos) << encoding.value;
  EXPECT_NE(
      encoding.value.find("/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"),
      std::string::npos);
  // The glyphs in the order of their numbers take the codes ! " # $.
  EXPECT_NE(encoding.data.find("<00> <FF>"), std::string::npos);
  EXPECT_NE(
      encoding.data.find("3 begincidrange\n<21> <21> 4\n<22> <22> 9\n<23> <24> 128\nendcidrange"),
      std::string::npos)
      << encoding.data;
  EXPECT_NE(objects.at(std::stoi(m[2]))
                .data.find(
                    "4 beginbfchar\n<21> <05D0>\n<22> <05D1>\n<23> <0030>\n<24> <0031>\nendbfchar"),
            std::string::npos)
      << objects.at(std::stoi(m[2])).data;
  EXPECT_FALSE(objects.count(9)) << "the old map goes";
  std::string line;
  for (int k = 0; k < 1600; ++k) line += "!\"#$";
  std::string content;
  for (const auto& [n, o] : objects)
    if (o.data.find("Tj") != std::string::npos) content = o.data;
  EXPECT_EQ(content, "BT\n/F1 9 Tf\n1 0 0 -1 1 8 Tm\n(" + line + ")Tj\nET\n");
}

TEST(PdfPack, KeepsAFontsCodesWhereAnyUseOfItIsInDoubt) {
  // [why, the file]
  const std::vector<std::pair<std::string, std::map<int, Obj>>> cases = {
      {"few glyphs", fontPage("BT /F1 9 Tf <00040009> Tj ET\n")},
      {"named from a dictionary no content reads",
       fontPage(manyGlyphs(), "", "\n/AcroForm <</DR <</Font <</F1 7 0 R>>>>>>")},
      {"text shown in a font the form inherits", fontPage(manyGlyphs("BT <0004> Tj ET\n"))},
      {"a graphics state that sets the font",
       fontPage(manyGlyphs("/G1 gs\n"), "/ExtGState <</G1 10 0 R>>")},
      {"a string of an odd length", fontPage(manyGlyphs("BT /F1 9 Tf <000400> Tj ET\n"))},
  };
  for (auto [why, objects] : cases) {
    if (why == "a graphics state that sets the font") objects[10].value = "<</Font [7 0 R 9]>>";
    auto packed = pack(build(objects, kTrailer));
    ASSERT_TRUE(packed) << why << ": " << packed.error();
    std::string t;
    auto read = readBack(*packed, &t);
    EXPECT_NE(read.at(7).value.find("/Encoding/Identity-H"), std::string::npos)
        << why << ": " << read.at(7).value;
    EXPECT_TRUE(read.count(9)) << why;
  }
}

// Many pages, each drawing a form of its own in the one font: every form shows the glyphs
// 4, 9, 128 and 129 a hundred times and then a glyph of its own, 256 + k on page k; odd, when
// given, is the page whose form shows a string of an odd length instead.
std::map<int, Obj> manyFontPages(int pages, int odd = -1) {
  std::map<int, Obj> objects = fontPage("");
  std::string kids;
  for (int k = 0; k < pages; ++k) {
    const int page = 100 + 3 * k;
    kids += std::to_string(page) + " 0 R ";
    std::string text;
    for (int r = 0; r < 100; ++r) text += "00040009 00800081";
    char own[5];
    snprintf(own, sizeof own, "%04X", 256 + k);
    const std::string shown = k == odd ? "000400" : text + own;
    objects[page] = {"<</Type /Page\n/Parent 3 0 R\n/Resources <</XObject <</X1 " +
                     std::to_string(page + 1) + " 0 R>>>>\n/Contents " + std::to_string(page + 2) +
                     " 0 R>>"};
    objects[page + 1] = streamObj(
        "/Type /XObject\n/Subtype /Form\n/Resources <</Font <</F1 7 0 R>>>>\n"
        "/BBox [0 0 10 10]\n/Group <</S /Transparency>>\n",
        "BT /F1 9 Tf 1 0 0 -1 1 8 Tm <" + shown + "> Tj ET\n");
    objects[page + 2] = streamObj("", "q /X1 Do Q\n");
  }
  objects[3] = {"<</Type /Pages\n/Kids [" + kids + "]\n/Count " + std::to_string(pages) + ">>"};
  objects.erase(5);
  objects.erase(6);
  objects[4] = objects.at(100);  // page 4 stands in for the first page
  objects.erase(100);
  objects[3].value.replace(objects[3].value.find("100 0 R"), 7, "4 0 R");
  return objects;
}

TEST(PdfPack, ReadsAndRewritesTheTextOfEveryPageOfAManyPageFile) {
  constexpr int kPages = 40;  // more pages than threads read them
  std::string trailer =
      "<</Size " + std::to_string(100 + 3 * kPages) + "\n/Root 2 0 R\n/Info 1 0 R>>";
  auto packed = pack(build(manyFontPages(kPages), trailer));
  ASSERT_TRUE(packed) << packed.error();
  std::string t;
  auto objects = readBack(*packed, &t);
  ASSERT_EQ(objects.at(7).value.find("/Encoding/Identity-H"), std::string::npos)
      << "the font takes one-byte codes: " << objects.at(7).value;
  // The codes go to the glyphs in the order of their numbers: ! " # $ for the shared
  // ones, then one for each page's own glyph, in the order of the pages.
  std::string codes;
  for (int c = 33; c < 127; ++c)
    if (c != '(' && c != ')' && c != '\\') codes += static_cast<char>(c);
  std::string line;
  for (int r = 0; r < 100; ++r) line += "!\"#$";
  std::multiset<std::string> want, got;
  for (int k = 0; k < kPages; ++k)
    want.insert("BT\n/F1 9 Tf\n1 0 0 -1 1 8 Tm\n(" + line + codes[4 + k] + ")Tj\nET\n");
  for (const auto& [n, o] : objects)
    if (o.data.find("Tj") != std::string::npos) got.insert(o.data.substr(o.data.find("BT")));
  EXPECT_EQ(got, want);

  // One page whose string this reader does not take as two-byte codes keeps the font's
  // codes on every page, whichever page that is.
  for (int odd : {0, 17, kPages - 1}) {
    auto kept = pack(build(manyFontPages(kPages, odd), trailer));
    ASSERT_TRUE(kept) << kept.error();
    auto read = readBack(*kept, &t);
    EXPECT_NE(read.at(7).value.find("/Encoding/Identity-H"), std::string::npos)
        << "page " << odd << ": " << read.at(7).value;
    int twoByte = 0;
    for (const auto& [n, o] : read)
      if (o.data.find("Tj") != std::string::npos &&
          o.data.find("(\0\4\0\t\0"s) != std::string::npos)
        ++twoByte;
    EXPECT_EQ(twoByte, kPages - 1) << "page " << odd;
  }
}

// The ToUnicode map of the font of a packed file's object 7.
std::string fontMapOf(const std::map<int, Read>& objects) {
  std::smatch m;
  const std::string& font = objects.at(7).value;
  if (!std::regex_search(font, m, std::regex("/ToUnicode (\\d+) 0 R"))) return "";
  return objects.at(std::stoi(m[1])).data;
}

// The browser's map of fontPage gives the codes 4, 9, 128 and 129 the texts U+05D0, U+05D1,
// "0" and "1"; this table gives them the digits 7, 8, 5 and 6.
FontText digitsOfFont(std::string name) {
  return {{std::move(name)}, {{0x5D0, U'7'}, {0x5D1, U'8'}, {U'0', U'5'}, {U'1', U'6'}}};
}

TEST(PdfPack, WritesTheTextOfAFontNamedFromTheTable) {
  const FontText table = digitsOfFont("Heebo-Bold");
  Retexted retexted;
  auto packed = pack(build(fontPage("BT /F1 9 Tf <000400090080> Tj ET\n"), kTrailer), nullptr,
                     nullptr, &table, &retexted);
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(retexted.changed, 1);
  EXPECT_EQ(retexted.kept, 0);
  std::string trailer;
  auto objects = readBack(*packed, &trailer);
  const std::string map = fontMapOf(objects);
  EXPECT_NE(map.find("<0000> <FFFF>"), std::string::npos) << map;
  EXPECT_NE(map.find("4 beginbfchar\n<0004> <0037>\n<0009> <0038>\n<0080> <0035>\n<0081> "
                     "<0036>\nendbfchar"),
            std::string::npos)
      << map;
  EXPECT_FALSE(objects.count(9)) << "the old map goes";
  // The map written reads back as the font's two-byte map.
  auto read = twoByteToUnicode(map);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->at(0x80), std::string("\0"
                                        "5",
                                        2));

  // A font that shows many glyphs gets one-byte codes, and its new map the table's text.
  packed = pack(build(fontPage(manyGlyphs()), kTrailer), nullptr, nullptr, &table);
  ASSERT_TRUE(packed) << packed.error();
  objects = readBack(*packed, &trailer);
  EXPECT_NE(fontMapOf(objects).find(
                "4 beginbfchar\n<21> <0037>\n<22> <0038>\n<23> <0035>\n<24> <0036>\nendbfchar"),
            std::string::npos)
      << fontMapOf(objects);
}

// fontPage's map with the range of the codes 128 and 129 in place of one entry for 129.
Obj withEntry(const Obj& map, const std::string& entry) {
  return streamObj(
      "", std::regex_replace(inflated(map.data), std::regex("1 beginbfrange\n.*\nendbfrange\n"),
                             "1 beginbfchar\n<0081> " + entry + "\nendbfchar\n"));
}

TEST(PdfPack, KeepsTheTextOfAFontNotMatchedWithCertainty) {
  const std::string mathZero = "<D835DFCE>";  // U+1D7CE, a character outside the first plane
  // [why, the font's name, a map entry put in for <0081>'s, the table, fonts named and kept]
  struct Case {
    std::string why, baseFont, entry;
    FontText table;
    int kept;
  };
  FontText withoutOne = digitsOfFont("Heebo-Bold");
  withoutOne.text.erase(U'1');
  const std::vector<Case> cases = {
      {"another font's name", "/AAAAAA+Heebo", "", digitsOfFont("Heebo-Bold"), 0},
      {"a name that only starts like it", "/AAAAAA+Heebo-Bold2", "", digitsOfFont("Heebo-Bold"), 0},
      {"a tag of small letters is part of the name", "/aaaaaa+Heebo-Bold", "",
       digitsOfFont("Heebo-Bold"), 0},
      {"a character the table lacks", "/AAAAAA+Heebo-Bold", "", withoutOne, 1},
      {"two characters for one glyph", "/AAAAAA+Heebo-Bold", "<00300031>",
       digitsOfFont("Heebo-Bold"), 1},
      {"half a surrogate pair", "/AAAAAA+Heebo-Bold", "<D835>", digitsOfFont("Heebo-Bold"), 1},
  };
  for (const auto& c : cases) {
    auto objects = fontPage("BT /F1 9 Tf <00040009> Tj ET\n");
    objects[7].value = std::regex_replace(objects[7].value, std::regex("/AAAAAA\\+Heebo-Bold"),
                                          std::string(c.baseFont));
    if (!c.entry.empty()) objects[9] = withEntry(objects[9], c.entry);
    Retexted retexted;
    auto packed = pack(build(objects, kTrailer), nullptr, nullptr, &c.table, &retexted);
    ASSERT_TRUE(packed) << c.why << ": " << packed.error();
    EXPECT_EQ(retexted.changed, 0) << c.why;
    EXPECT_EQ(retexted.kept, c.kept) << c.why;
    std::string trailer;
    auto read = readBack(*packed, &trailer);
    EXPECT_NE(read.at(7).value.find("/ToUnicode 9 0 R"), std::string::npos)
        << c.why << ": " << read.at(7).value;
    EXPECT_EQ(read.at(9).data, inflated(objects[9].data)) << c.why;
  }
  // A name without a subset's tag, and a character outside the first plane, are matched.
  auto objects = fontPage("BT /F1 9 Tf <00040009> Tj ET\n");
  objects[7].value = std::regex_replace(objects[7].value, std::regex("/AAAAAA\\+"), "/");
  objects[9] = withEntry(objects[9], mathZero);
  FontText table = digitsOfFont("Heebo-Bold");
  table.text[0x1D7CE] = U'0';
  Retexted retexted;
  auto packed = pack(build(objects, kTrailer), nullptr, nullptr, &table, &retexted);
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(retexted.changed, 1);
  std::string trailer;
  EXPECT_NE(fontMapOf(readBack(*packed, &trailer)).find("<0081> <0030>"), std::string::npos);
}

}  // namespace
}  // namespace pdf
