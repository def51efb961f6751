// The body writer: escaping, runs, pictures, paragraphs and tables as WordprocessingML.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "docx/body.h"

namespace {

using docx::DocBlock;
using docx::DocCell;
using docx::DocRun;

std::size_t count(std::string_view hay, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// The element names of a fragment, in document order, as "name" or "/name".
std::vector<std::string> tags(const std::string& xml) {
  std::vector<std::string> out;
  static const std::regex tag("<(/?[A-Za-z:]+)");
  for (std::sregex_iterator it(xml.begin(), xml.end(), tag), end; it != end; ++it)
    out.push_back((*it)[1]);
  return out;
}

// The property elements inside the first <name>...</name> of a fragment.
std::vector<std::string> children(const std::string& xml, const std::string& name) {
  auto begin = xml.find("<" + name + ">");
  auto end = xml.find("</" + name + ">", begin);
  std::vector<std::string> out;
  for (const auto& t : tags(xml.substr(begin, end - begin)))
    if (t != name && !t.starts_with("/")) out.push_back(t);
  return out;
}

DocRun text(std::string s) {
  DocRun r;
  r.text = std::move(s);
  return r;
}

DocRun picture(std::string img, std::int64_t w = 0, std::int64_t h = 0) {
  DocRun r;
  r.img = std::move(img);
  r.text = "caption";
  r.w = w;
  r.h = h;
  return r;
}

DocCell cell(std::string s, std::string shade = "") {
  return DocCell{{{text(std::move(s))}}, std::move(shade)};
}

// n replacement characters, U+FFFD.
std::string fffd(int n) {
  std::string out;
  while (n-- > 0) out += "\xEF\xBF\xBD";
  return out;
}

TEST(DocxBody, XmlTextEscapesEverySpecialCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"a&b", "a&amp;b"},
      {"<x>", "&lt;x&gt;"},
      {"\"q'", "&#34;q&#39;"},
      {"\t\n\r", "&#x9;&#xA;&#xD;"},
      {std::string("\0", 1), fffd(1)},
      {"\x01\x08\x0B\x0C\x0E\x1F", fffd(6)},
      {"\x7F\xC2\x85", "\x7F\xC2\x85"},       // DEL and NEL are XML characters
      {"\xEF\xBF\xBE\xEF\xBF\xBF", fffd(2)},  // U+FFFE, U+FFFF
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"שלום", "שלום"},
      {"\xF0\x9F\x99\x82", "\xF0\x9F\x99\x82"},  // U+1F642
      {"\x80", fffd(1)},                         // lone continuation byte
      {"\xC3", fffd(1)},                         // cut short at the end
      {"\xE2\x82z", fffd(2) + "z"},              // cut short before a letter
      {"\xC0\x80", fffd(2)},                     // overlong NUL
      {"\xED\xA0\x80", fffd(3)},                 // a surrogate
      {"\xF4\x90\x80\x80", fffd(4)},             // past U+10FFFF
      {"\xFF<", fffd(1) + "&lt;"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(docx::xmlText(in), want) << in;
}

TEST(DocxBody, RunHasItsPropertiesInSchemaOrder) {
  DocRun run = text("x");
  run.b = true;
  run.color = "1a2B3c";
  run.size = 10;
  EXPECT_EQ(docx::BodyWriter().runXML(run, 12),
            "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
            "<w:b/><w:bCs/><w:color w:val=\"1a2B3c\"/><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/>"
            "<w:rtl/></w:rPr><w:t xml:space=\"preserve\">x</w:t></w:r>");
}

TEST(DocxBody, RunSizesAndColoursSettle) {
  struct Case {
    std::int64_t size;
    std::string color;
    int defaultSize;
    std::string sz;
    bool coloured;
  };
  const Case cases[] = {
      {0, "", 12, "24", false},     {97, "", 12, "24", false},        {96, "", 12, "192", false},
      {1, "FF0000", 11, "2", true}, {-1, "#FF0000", 22, "44", false}, {0, "F00", 15, "30", false},
  };
  for (const auto& c : cases) {
    DocRun run = text("x");
    run.size = c.size;
    run.color = c.color;
    auto xml = docx::BodyWriter().runXML(run, c.defaultSize);
    EXPECT_NE(xml.find("<w:sz w:val=\"" + c.sz + "\"/><w:szCs w:val=\"" + c.sz + "\"/>"),
              std::string::npos)
        << c.size << " " << xml;
    EXPECT_EQ(xml.find("<w:color") != std::string::npos, c.coloured) << c.color;
    EXPECT_EQ(xml.find("<w:b/>"), std::string::npos);
  }
}

TEST(DocxBody, LineFeedsBreakTheRunIntoLines) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb", "<w:t xml:space=\"preserve\">a</w:t><w:br/><w:t xml:space=\"preserve\">b</w:t>"},
      {"", "<w:t xml:space=\"preserve\"></w:t>"},
      {"\n", "<w:t xml:space=\"preserve\"></w:t><w:br/><w:t xml:space=\"preserve\"></w:t>"},
      {"a\r\nb<&\"",
       "<w:t xml:space=\"preserve\">a&#xD;</w:t><w:br/>"
       "<w:t xml:space=\"preserve\">b&lt;&amp;&#34;</w:t>"},
  };
  for (const auto& [in, want] : cases) {
    auto xml = docx::BodyWriter().runXML(text(in), 12);
    auto body = xml.substr(xml.find("</w:rPr>") + 8);
    EXPECT_EQ(body, want + "</w:r>") << in;
  }
}

constexpr const char* kPng = "data:image/png;base64,iVBORw0KGgo=";
constexpr const char* kJpeg = "data:image/jpeg;base64,/9j/4AAQ";

TEST(DocxBody, PicturesAreNumberedInWritingOrder) {
  docx::BodyWriter writer;
  auto first = writer.runXML(picture(kPng, 100, 0), 12);
  auto second = writer.runXML(picture(kJpeg, 600), 12);
  ASSERT_EQ(writer.pictures().size(), 2u);
  EXPECT_EQ(writer.pictures()[0].ext, "png");
  EXPECT_EQ(writer.pictures()[0].bytes, "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(writer.pictures()[1].ext, "jpg");
  EXPECT_EQ(writer.pictures()[1].bytes, std::string("\xFF\xD8\xFF\xE0\x00\x10", 6));

  EXPECT_EQ(first,
            "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
            "<wp:extent cx=\"1270000\" cy=\"1270000\"/><wp:docPr id=\"1\" name=\"Picture 1\"/>"
            "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
            "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
            "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
            "<pic:nvPicPr><pic:cNvPr id=\"1\" name=\"pic1.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
            "<pic:blipFill><a:blip r:embed=\"img1\"/><a:stretch><a:fillRect/></a:stretch>"
            "</pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
            "<a:ext cx=\"1270000\" cy=\"1270000\"/></a:xfrm><a:prstGeom prst=\"rect\">"
            "<a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>"
            "</wp:inline></w:drawing></w:r>");
  EXPECT_NE(second.find("<wp:extent cx=\"1016000\" cy=\"1016000\"/>"), std::string::npos);
  EXPECT_NE(second.find("<wp:docPr id=\"2\" name=\"Picture 2\"/>"), std::string::npos);
  EXPECT_NE(second.find("name=\"pic2.jpg\""), std::string::npos);
  EXPECT_NE(second.find("r:embed=\"img2\""), std::string::npos);
  EXPECT_EQ(second.find("caption"), std::string::npos);
}

TEST(DocxBody, UnusablePicturesVanishWithTheirText) {
  docx::BodyWriter writer;
  const char* broken[] = {
      "data:image/gif;base64,R0lGODlh",
      "data:image/png;base64,iVBORw0KGgo",
      "data:image/png;base64,iVBO\nRw0KGgo=",
      "not a picture",
  };
  for (const char* img : broken) EXPECT_EQ(writer.runXML(picture(img, 10, 10), 12), "") << img;
  EXPECT_TRUE(writer.pictures().empty());
  // The one that counts after them is still number 1.
  EXPECT_NE(writer.picXML(picture(kPng)).find("r:embed=\"img1\""), std::string::npos);
}

TEST(DocxBody, ParagraphPropertiesInSchemaOrder) {
  EXPECT_EQ(docx::BodyWriter().paraXMLKeep({}, "", "", 12, 6, false),
            "<w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/></w:pPr></w:p>");
  auto full =
      docx::BodyWriter().paraXMLKeep({text("a"), text("b")}, "Heading1", "center", 22, 8, true);
  EXPECT_EQ(full.substr(0, full.find("<w:r>")),
            "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:keepNext/><w:bidi/>"
            "<w:spacing w:before=\"0\" w:after=\"160\"/><w:jc w:val=\"center\"/></w:pPr>");
  EXPECT_EQ(count(full, "<w:sz w:val=\"44\"/>"), 2u);
  EXPECT_EQ(count(docx::BodyWriter().paraXMLKeep({}, "", "Center", 12, 6, false), "<w:jc"), 0u);
}

TEST(DocxBody, BlocksByKind) {
  auto block = [](std::string t, std::int64_t space = 0) {
    DocBlock b;
    b.t = std::move(t);
    b.runs = {text("x")};
    b.space = space;
    return b;
  };
  struct Case {
    DocBlock block;
    std::string want;  // a part of the output; empty: the block gives nothing
  };
  const Case cases[] = {
      {block("p"), "<w:bidi/><w:spacing w:before=\"0\" w:after=\"120\"/></w:pPr>"},
      {block("p", 10), "w:after=\"200\""},
      {block("p", -5), "w:after=\"120\""},
      {block("h1", 10),
       "<w:pStyle w:val=\"Heading1\"/><w:bidi/><w:spacing w:before=\"0\" "
       "w:after=\"160\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Arial\" "
       "w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:sz w:val=\"44\"/>"},
      {block("h2"),
       "<w:pStyle w:val=\"Heading2\"/><w:bidi/><w:spacing w:before=\"0\" "
       "w:after=\"120\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Arial\" "
       "w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:sz w:val=\"30\"/>"},
      {block("break"), "<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:br w:type=\"page\"/></w:r></w:p>"},
      {block("P"), ""},
      {block("heading"), ""},
      {block(""), ""},
      {block("table"), ""},
  };
  for (const auto& c : cases) {
    auto xml = docx::BodyWriter().blockXML(c.block);
    if (c.want.empty()) {
      EXPECT_EQ(xml, "") << c.block.t;
    } else {
      EXPECT_NE(xml.find(c.want), std::string::npos) << c.block.t << ": " << xml;
    }
  }
  DocBlock keep = block("p");
  keep.keep = true;
  keep.align = "center";
  EXPECT_NE(docx::BodyWriter().blockXML(keep).find("<w:keepNext/><w:bidi/>"), std::string::npos);
  EXPECT_NE(docx::BodyWriter().blockXML(keep).find("<w:jc w:val=\"center\"/>"), std::string::npos);
  DocBlock heading = block("h1");
  heading.keep = true;
  EXPECT_EQ(docx::BodyWriter().blockXML(heading).find("keepNext"), std::string::npos);
}

DocBlock table(std::vector<std::vector<DocCell>> rows) {
  DocBlock b;
  b.t = "table";
  b.rows = std::move(rows);
  return b;
}

TEST(DocxBody, TablePropertiesAndGrid) {
  auto xml = docx::BodyWriter().tableXML(table({{cell("A")}, {cell("B"), cell("C")}}));
  EXPECT_EQ(
      children(xml, "w:tblPr"),
      (std::vector<std::string>{"w:bidiVisual", "w:tblW", "w:tblBorders", "w:top", "w:left",
                                "w:bottom", "w:right", "w:insideH", "w:insideV", "w:tblLayout",
                                "w:tblCellMar", "w:top", "w:left", "w:bottom", "w:right"}));
  EXPECT_NE(xml.find("<w:tblW w:w=\"10200\" w:type=\"dxa\"/>"), std::string::npos);
  EXPECT_EQ(count(xml, "w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"9A9A9A\"/>"), 6u);
  EXPECT_NE(xml.find("<w:tblCellMar><w:top w:w=\"60\" w:type=\"dxa\"/><w:left w:w=\"100\" "
                     "w:type=\"dxa\"/><w:bottom w:w=\"60\" w:type=\"dxa\"/><w:right w:w=\"100\" "
                     "w:type=\"dxa\"/></w:tblCellMar>"),
            std::string::npos);
  EXPECT_NE(xml.find("<w:tblGrid><w:gridCol w:w=\"5100\"/><w:gridCol w:w=\"5100\"/></w:tblGrid>"),
            std::string::npos);
  // Row 0 has its one cell and an empty one; every cell has one paragraph.
  auto first = xml.substr(xml.find("<w:tr>"), xml.find("</w:tr>") - xml.find("<w:tr>"));
  EXPECT_EQ(count(first, "<w:tc>"), 2u);
  EXPECT_EQ(count(first, "<w:p>"), 2u);
  EXPECT_EQ(count(first, "<w:r>"), 1u);
  // The table ends with an empty paragraph of 4 points after it.
  EXPECT_TRUE(xml.ends_with(
      "</w:tbl><w:p><w:pPr><w:bidi/><w:spacing w:before=\"0\" w:after=\"80\"/></w:pPr></w:p>"));

  auto dashed = table({{cell("A")}});
  dashed.border = "dashed";
  EXPECT_EQ(count(docx::BodyWriter().tableXML(dashed), "w:val=\"dashed\""), 6u);
  dashed.border = "Dashed";
  EXPECT_EQ(count(docx::BodyWriter().tableXML(dashed), "w:val=\"single\""), 6u);
}

TEST(DocxBody, UnevenRowsAreFilledToTheLongest) {
  auto xml = docx::BodyWriter().tableXML(
      table({{cell("1"), cell("2")}, {cell("3"), cell("4"), cell("5")}, {cell("6")}}));
  EXPECT_EQ(count(xml, "<w:gridCol "), 3u);
  EXPECT_EQ(count(xml, "<w:tr>"), 3u);
  EXPECT_EQ(count(xml, "<w:tc>"), 9u);
  EXPECT_EQ(count(xml, "<w:tcW w:w=\"3400\" w:type=\"dxa\"/>"), 9u);

  auto widths = table({{cell("a"), cell("b"), cell("c")}});
  widths.widths = {30};
  auto grid = docx::BodyWriter().tableXML(widths);
  EXPECT_NE(grid.find("<w:gridCol w:w=\"3060\"/><w:gridCol w:w=\"3400\"/>"
                      "<w:gridCol w:w=\"3400\"/>"),
            std::string::npos);

  EXPECT_EQ(docx::BodyWriter().tableXML(table({})), "");
  EXPECT_EQ(docx::BodyWriter().tableXML(table({{}, {}})), "");
  // Empty rows among others still appear, with empty cells.
  EXPECT_EQ(count(docx::BodyWriter().tableXML(table({{}, {cell("x")}})), "<w:tc>"), 2u);
}

TEST(DocxBody, KeepHeadAndHeightByRow) {
  auto block = table({{cell("a")}, {cell("b")}, {DocCell{{{text("c")}, {text("d")}}, ""}}});
  block.keep = true;
  block.head = true;
  block.height = 12;
  auto xml = docx::BodyWriter().tableXML(block);
  std::vector<std::string> rows;
  for (auto at = xml.find("<w:tr>"); at != std::string::npos; at = xml.find("<w:tr>", at + 1))
    rows.push_back(xml.substr(at, xml.find("</w:tr>", at) - at));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[0].find("<w:trPr><w:cantSplit/><w:tblHeader/>"
                         "<w:trHeight w:val=\"240\" w:hRule=\"atLeast\"/></w:trPr>"),
            std::string::npos);
  for (std::size_t j = 1; j < 3; ++j)
    EXPECT_NE(rows[j].find("<w:trPr><w:cantSplit/><w:trHeight w:val=\"240\" "
                           "w:hRule=\"atLeast\"/></w:trPr>"),
              std::string::npos);
  EXPECT_EQ(count(rows[0], "<w:keepNext/>"), 1u);
  EXPECT_EQ(count(rows[1], "<w:keepNext/>"), 1u);
  EXPECT_EQ(count(rows[2], "<w:keepNext/>"), 0u);
  EXPECT_EQ(count(rows[2], "<w:p>"), 2u);
  EXPECT_EQ(count(rows[2], "w:after=\"40\""), 2u);        // cell paragraphs: 2 points
  EXPECT_EQ(count(rows[2], "<w:sz w:val=\"22\"/>"), 2u);  // and 11 points

  block.keep = false;
  block.head = false;
  block.height = -1;
  xml = docx::BodyWriter().tableXML(block);
  EXPECT_EQ(count(xml, "keepNext"), 0u);
  EXPECT_EQ(count(xml, "tblHeader"), 0u);
  EXPECT_EQ(count(xml, "trHeight"), 0u);
  EXPECT_EQ(count(xml, "<w:cantSplit/>"), 3u);
}

TEST(DocxBody, CellPropertiesInSchemaOrder) {
  struct Case {
    std::string shade;
    bool center;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"EEEEEE", true, {"w:tcW", "w:shd", "w:vAlign"}},
      {"eeeeee", false, {"w:tcW", "w:shd"}},
      {"#EEEEEE", true, {"w:tcW", "w:vAlign"}},
      {"", false, {"w:tcW"}},
  };
  for (const auto& c : cases) {
    auto block = table({{cell("a", c.shade)}});
    block.center = c.center;
    auto xml = docx::BodyWriter().tableXML(block);
    EXPECT_EQ(children(xml, "w:tcPr"), c.want) << c.shade;
    const std::string shd = "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + c.shade + "\"/>";
    EXPECT_EQ(xml.find(shd) != std::string::npos, c.want.size() > 1 && c.want[1] == "w:shd");
    EXPECT_EQ(xml.find("<w:vAlign w:val=\"center\"/>") != std::string::npos, c.center);
    EXPECT_EQ(xml.find("<w:jc w:val=\"center\"/>") != std::string::npos, c.center);
  }
}

}  // namespace
