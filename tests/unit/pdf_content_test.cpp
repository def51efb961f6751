// PDF content streams written smaller: what runs on, what moves by Td, what goes, and
// what is left as it was; character maps read and written.
#include <gtest/gtest.h>

#include <vector>

#include "pdf/cmap.h"
#include "pdf/content.h"
#include "pdf/syntax.h"

namespace pdf {
namespace {

using namespace std::string_literals;

std::string same(std::string_view, std::string bytes) { return bytes; }

TEST(PdfContent, WritesTheSameDrawingSmaller) {
  // [what it shows, content, written]
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"text objects apart only for a colour run on; the next line moves from the last",
       "BT /F1 9 Tf 1 0 0 -1 10 20 Tm <0102> Tj ET .5 .5 .5 RG .5 .5 .5 rg BT /F1 9 Tf "
       "1 0 0 -1 12.5 26 Tm <0304> Tj ET",
       "BT\n/F1 9 Tf\n1 0 0 -1 10 20 Tm\n(\1\2)Tj\n.5 .5 .5 rg\n/F1 9 Tf\n2.5 -6 Td\n(\3\4)Tj\nET\n"s},
      {"five decimals of a 1/64 grid are taken at the grid: equal steps written alike",
       "BT 1 0 0 -1 588.29688 281 Tm (a) Tj 1 0 0 -1 611.5625 281 Tm (b) Tj ET",
       "BT\n1 0 0 -1 588.29688 281 Tm\n(a)Tj\n23.265625 0 Td\n(b)Tj\nET\n"},
      {"a next object that moves before it places its text starts anew",
       "BT 1 0 0 1 5 5 Tm (a) Tj ET BT 2 3 Td (b) Tj ET",
       "BT\n5 5 Td\n(a)Tj\nET\nBT\n2 3 Td\n(b)Tj\nET\n"},
      {"a turned or scaled frame keeps its matrix; after it the frame is not known",
       "BT 0 1 -1 0 5 5 Tm (a) Tj 1 0 0 1 6 6 Tm (b) Tj 1 0 0 1 8 6 Tm (c) Tj ET",
       "BT\n0 1 -1 0 5 5 Tm\n(a)Tj\n1 0 0 1 6 6 Tm\n(b)Tj\n2 0 Td\n(c)Tj\nET\n"},
      {"leading moves (T*) leave the line unknown",
       "BT 1 0 0 1 5 5 Tm (a) Tj T* 1 0 0 1 5 9 Tm (b) Tj ET",
       "BT\n5 5 Td\n(a)Tj\nT*\n1 0 0 1 5 9 Tm\n(b)Tj\nET\n"},
      {"a save between two objects keeps them apart",
       "BT 1 0 0 1 1 1 Tm (a) Tj ET q BT 1 0 0 1 2 2 Tm (b) Tj ET Q",
       "BT\n1 1 Td\n(a)Tj\nET\nq\nBT\n2 2 Td\n(b)Tj\nET\nQ\n"},
      {"stroke colours go where nothing is stroked", "1 0 0 RG 0 0 1 rg 0 0 5 5 re f",
       "0 0 1 rg\n0 0 5 5 re\nf\n"},
      {"and stay where a path is stroked", "1 0 0 RG 0 0 5 5 re S", "1 0 0 RG\n0 0 5 5 re\nS\n"},
      {"or a form is drawn with this state", "1 0 0 RG /X1 Do", "1 0 0 RG\n/X1 Do\n"},
      {"strings as literals, escaped where they must be",
       "BT <28295C0D0A41> Tj [<0A0A0A0A> -120 (x) 5 6] TJ ET",
       "BT\n(\\(\\)\\\\\\r\\nA)Tj\n[(\\n\\n\\n\\n)-120(x)5 6]TJ\nET\n"},
      {"marked content and dictionaries stay as written",
       "/Span <</ActualText (x y)>> BDC BT (a) Tj ET EMC",
       "/Span<</ActualText (x y)>>BDC\nBT\n(a)Tj\nET\nEMC\n"},
  };
  for (const auto& [what, content, written] : cases) {
    auto out = compactContent(content, same);
    ASSERT_TRUE(out) << what;
    EXPECT_EQ(*out, written) << what;
  }
}

TEST(PdfContent, KeepsTextObjectsApartWhereATextModeMayClip) {
  const std::string content = "7 Tr BT 1 0 0 1 1 1 Tm (a) Tj ET BT 1 0 0 1 2 2 Tm (b) Tj ET";
  EXPECT_TRUE(mayChangeTextMode(content));
  for (const std::string other : {"/Tr1 gs", "BT (Trio) Tj ET", "1 0 0 1 0 0 cm"})
    EXPECT_FALSE(mayChangeTextMode(other)) << other;
  auto out = compactContent(content, same, false);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "7 Tr\nBT\n1 1 Td\n(a)Tj\nET\nBT\n2 2 Td\n(b)Tj\nET\n");
}

TEST(PdfContent, RecodesEachStringInTheFontItIsShownIn) {
  const std::string content = "BT /F1 9 Tf (a) Tj q /F2 9 Tf [(b) 3 (c)] TJ Q (d) ' ET /Fx 1 Tf";
  std::vector<std::string> seen;
  ASSERT_TRUE(eachShownString("(z) Tj " + content, [&](std::string_view f, std::string_view b) {
    seen.push_back(std::string(f) + ":" + std::string(b));
  }));
  // Text before any font is named is shown in a font the stream does not know ("").
  EXPECT_EQ(seen, (std::vector<std::string>{":z", "F1:a", "F2:b", "F2:c", "F1:d"}));
  auto out = compactContent(content, [](std::string_view font, std::string bytes) {
    return font == "F2" ? bytes + bytes : bytes;
  });
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "BT\n/F1 9 Tf\n(a)Tj\nq\n/F2 9 Tf\n[(bb)3(cc)]TJ\nQ\n(d)'\nET\n/Fx 1 Tf\n");
}

TEST(PdfContent, LeavesWhatItDoesNotTakeApart) {
  for (const std::string content : {"BI /W 1 /H 1 ID \xff EI", "BT (open Tj ET", "q } Q",
                                    "BT <zz> Tj ET", "BT [(a) /N] TJ ET", "1 0 0"}) {
    EXPECT_FALSE(compactContent(content, same)) << content;
    EXPECT_FALSE(eachShownString(content, [](std::string_view, std::string_view) {})) << content;
  }
}

TEST(PdfSyntax, ReadsStringsAsWrittenAndWritesThemBack) {
  // [string as written, its bytes]
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"(a\\n\\r\\t\\b\\f)", "a\n\r\t\b\f"},
      {"(\\(\\)\\\\\\q)", "()\\q"},
      {"(\\101\\0\\7a\\1234)", "A\0\7a\1234"s},
      {"(one\\\r\ntwo\\\nthree)", "onetwothree"},
      {"(a\r\nb\rc)", "a\nb\nc"},
      {"<41 42 4>", "AB@"},
      {"<e0E0>", "\xE0\xE0"},
  };
  for (const auto& [written, bytes] : cases) {
    EXPECT_EQ(stringBytes(written), bytes) << written;
    EXPECT_EQ(stringBytes(stringToken(bytes)), bytes) << written;
  }
  EXPECT_FALSE(stringBytes("<4G>"));
  EXPECT_FALSE(stringBytes("abc"));
}

TEST(PdfCMap, ReadsTwoByteToUnicodeMapsAndWritesByteMaps) {
  const std::string map =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "2 beginbfchar <0004> <05D0> <0005> <00660069> endbfchar\n"
      "2 beginbfrange <0080> <0082> <0030> <0090> <0091> [<0041> <0042>] endbfrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  auto read = twoByteToUnicode(map);
  ASSERT_TRUE(read);
  const std::map<unsigned, std::string> want = {
      {0x04, "\x05\xD0"},  {0x05, "\x00\x66\x00\x69"s}, {0x80, "\x00\x30"s}, {0x81, "\x00\x31"s},
      {0x82, "\x00\x32"s}, {0x90, "\x00\x41"s},         {0x91, "\x00\x42"s}};
  EXPECT_EQ(*read, want);
  // [what is wrong, map]
  for (const auto& [why, bad] : std::vector<std::pair<std::string, std::string>>{
           {"one-byte codes", "1 begincodespacerange <00> <FF> endcodespacerange endcmap"},
           {"cut short", "1 beginbfchar <0004> <05D0> endbfchar"},
           {"a range past its last byte", "1 beginbfrange <0001> <0003> <00FE> endbfrange endcmap"},
           {"a name for a text", "1 beginbfchar <0004> /alef endbfchar endcmap"}})
    EXPECT_FALSE(twoByteToUnicode(bad)) << why;

  const std::vector<ByteCode> codes = {
      {'!', 4, "\x05\xD0"}, {'"', 5, ""}, {'#', 6, "\x00\x41"s}, {'$', 9, "\x00\x42"s}};
  const std::string encoding = byteEncodingCMap(
      "OneByte-4", "<</Registry (Adobe) /Ordering (Identity) /Supplement 0>>", codes);
  for (const char* part : {"/CMapName /OneByte-4 def", "/CMapType 1 def",
                           "1 begincodespacerange\n<00> <FF>\nendcodespacerange",
                           "2 begincidrange\n<21> <23> 4\n<24> <24> 9\nendcidrange"})
    EXPECT_NE(encoding.find(part), std::string::npos) << part << "\n" << encoding;
  const std::string unicode = byteToUnicodeCMap(codes);
  EXPECT_NE(unicode.find("3 beginbfchar\n<21> <05D0>\n<23> <0041>\n<24> <0042>\nendbfchar"),
            std::string::npos)
      << unicode;
}

}  // namespace
}  // namespace pdf
