// The Word model: reading it from JSON, and the rules that settle its values.
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "base/text.h"
#include "docx/model.h"

namespace {

using docx::Doc;

std::expected<Doc, std::string> read(std::string_view json) {
  auto parsed = base::json::parseFirst(json);
  if (!parsed) return std::unexpected("parse: " + parsed.error());
  return docx::readDoc(parsed->root());
}

// The same text read a piece at a time, as the Word route reads it: every
// block and every table row; false at the first piece of the wrong shape.
bool readsStreamed(std::string_view json) {
  auto doc = docx::DocStream::open(json);
  if (!doc) return false;
  for (std::size_t i = 0; i < doc->blockCount(); ++i) {
    auto block = doc->block(i);
    if (!block) return false;
    for (auto row : block->rows)
      if (!docx::DocStream::readTableRow(row)) return false;
  }
  return true;
}

TEST(DocxModel, ReadsEveryFieldOfTheModel) {
  auto doc = read(R"({"title":"T&","credit":"c\nd","blocks":[
      {"t":"p","runs":[{"text":"a","b":true,"color":"FF0000","size":14}],"align":"center",
       "space":10,"keep":true},
      {"t":"p","runs":[{"img":"data:image/png;base64,AA==","w":100,"h":50}]},
      {"t":"table","rows":[[{"paras":[[{"text":"x"}]],"shade":"EEEEEE"}],[]],"head":true,
       "widths":[30,-2],"height":12,"border":"dashed","keep":false,"center":true}]})");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->title, "T&");
  EXPECT_EQ(doc->credit, "c\nd");
  ASSERT_EQ(doc->blocks.size(), 3u);
  const auto& p = doc->blocks[0];
  EXPECT_EQ(p.t, "p");
  EXPECT_EQ(p.align, "center");
  EXPECT_EQ(p.space, 10);
  EXPECT_TRUE(p.keep);
  ASSERT_EQ(p.runs.size(), 1u);
  EXPECT_EQ(p.runs[0].text, "a");
  EXPECT_TRUE(p.runs[0].b);
  EXPECT_EQ(p.runs[0].color, "FF0000");
  EXPECT_EQ(p.runs[0].size, 14);
  const auto& pic = doc->blocks[1].runs.at(0);
  EXPECT_EQ(pic.img, "data:image/png;base64,AA==");
  EXPECT_EQ(pic.w, 100);
  EXPECT_EQ(pic.h, 50);
  const auto& t = doc->blocks[2];
  ASSERT_EQ(t.rows.size(), 2u);
  ASSERT_EQ(t.rows[0].size(), 1u);
  EXPECT_TRUE(t.rows[1].empty());
  EXPECT_EQ(t.rows[0][0].paras.at(0).at(0).text, "x");
  EXPECT_EQ(t.rows[0][0].shade, "EEEEEE");
  EXPECT_TRUE(t.head);
  EXPECT_EQ(t.widths, (std::vector<std::int64_t>{30, -2}));
  EXPECT_EQ(t.height, 12);
  EXPECT_EQ(t.border, "dashed");
  EXPECT_TRUE(t.center);
}

TEST(DocxModel, KeysMatchExactlyFirstThenRegardlessOfCase) {
  auto doc =
      read(R"({"BLOCKS":[{"T":"p","Runs":[{"TEXT":"up","text":"exact"},{"Text":"mixed"}]}]})");
  ASSERT_TRUE(doc) << doc.error();
  const auto& runs = doc->blocks.at(0).runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "exact");
  EXPECT_EQ(runs[1].text, "mixed");
}

TEST(DocxModel, NullAndAbsentKeepDefaults) {
  auto doc = read(R"({"title":null,"blocks":[null,{"t":null,"runs":[null],"size":null,
      "rows":[null,[null,{"paras":[null]}]],"widths":[null,5],"head":null}]})");
  ASSERT_TRUE(doc) << doc.error();
  ASSERT_EQ(doc->blocks.size(), 2u);
  EXPECT_EQ(doc->blocks[0].t, "");
  const auto& b = doc->blocks[1];
  ASSERT_EQ(b.runs.size(), 1u);
  EXPECT_EQ(b.runs[0].text, "");
  ASSERT_EQ(b.rows.size(), 2u);
  EXPECT_TRUE(b.rows[0].empty());
  ASSERT_EQ(b.rows[1].size(), 2u);
  EXPECT_TRUE(b.rows[1][0].paras.empty());
  ASSERT_EQ(b.rows[1][1].paras.size(), 1u);
  EXPECT_TRUE(b.rows[1][1].paras[0].empty());
  EXPECT_EQ(b.widths, (std::vector<std::int64_t>{0, 5}));
  EXPECT_FALSE(b.head);

  auto empty = read("null");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->blocks.empty());
}

TEST(DocxModel, WrongTypesAnywhereMakeItInvalid) {
  struct Case {
    const char* json;
    bool valid;
  };
  const Case cases[] = {
      {R"({})", true},
      {R"({"other":{"deep":[1,"x",null]},"blocks":[{"t":"p","extra":1.5}]})", true},
      {R"([])", false},
      {R"("doc")", false},
      {R"({"title":5})", false},
      {R"({"credit":["x"]})", false},
      {R"({"blocks":{}})", false},
      {R"({"blocks":["p"]})", false},
      {R"({"blocks":[{"t":1}]})", false},
      {R"({"blocks":[{"t":"p","runs":{}}]})", false},
      {R"({"blocks":[{"t":"p","runs":["text"]}]})", false},
      {R"({"blocks":[{"t":"p","runs":[{"text":1}]}]})", false},
      {R"({"blocks":[{"t":"p","runs":[{"b":"true"}]}]})", false},
      {R"({"blocks":[{"t":"p","runs":[{"b":1}]}]})", false},
      {R"({"blocks":[{"t":"p","runs":[{"size":"12"}]}]})", false},
      {R"({"blocks":[{"t":"p","runs":[{"size":12.5}]}]})", false},
      {R"({"blocks":[{"t":"p","runs":[{"size":12.0}]}]})", false},
      {R"({"blocks":[{"t":"p","runs":[{"size":1e1}]}]})", false},
      {R"({"blocks":[{"t":"p","runs":[{"w":true}]}]})", false},
      {R"({"blocks":[{"t":"p","runs":[{"img":[]}]}]})", false},
      {R"({"blocks":[{"t":"p","space":"6"}]})", false},
      {R"({"blocks":[{"t":"table","rows":[{}]}]})", false},
      {R"({"blocks":[{"t":"table","rows":[[[]]]}]})", false},
      {R"({"blocks":[{"t":"table","rows":[[{"paras":[{}]}]]}]})", false},
      {R"({"blocks":[{"t":"table","rows":[[{"paras":[[1]]}]]}]})", false},
      {R"({"blocks":[{"t":"table","rows":[[{"shade":0}]]}]})", false},
      {R"({"blocks":[{"t":"table","widths":[30.5]}]})", false},
      {R"({"blocks":[{"t":"table","widths":"30"}]})", false},
      {R"({"blocks":[{"t":"table","height":"1"}]})", false},
      {R"({"blocks":[{"t":"table","head":0}]})", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.json).has_value(), c.valid) << c.json;
    EXPECT_EQ(readsStreamed(c.json), c.valid) << c.json;
  }
}

TEST(DocxModel, StreamedTablesKeepTheirRowsAsTextWithTheLongestRow) {
  auto doc = docx::DocStream::open(R"({"title":"t","credit":"c","blocks":[null,
      {"t":"table","head":true,"widths":[30],"rows":[[{"paras":[[{"text":"a"}]]}],null,
       [null,{"shade":"EEEEEE"},{}],[]]},{"t":"p","runs":[{"text":"x","size":14}]}]})");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->title(), "t");
  EXPECT_EQ(doc->credit(), "c");
  ASSERT_EQ(doc->blockCount(), 3u);
  EXPECT_EQ(doc->block(0)->block.t, "");
  auto table = doc->block(1);
  ASSERT_TRUE(table) << table.error();
  EXPECT_TRUE(table->block.head);
  EXPECT_EQ(table->block.widths, std::vector<std::int64_t>{30});
  EXPECT_TRUE(table->block.rows.empty());
  EXPECT_EQ(table->columns, 3u);
  ASSERT_EQ(table->rows.size(), 4u);
  EXPECT_EQ(table->rows[1], "null");
  auto first = docx::DocStream::readTableRow(table->rows[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->at(0).paras.at(0).at(0).text, "a");
  EXPECT_TRUE(docx::DocStream::readTableRow(table->rows[1])->empty());
  auto third = docx::DocStream::readTableRow(table->rows[2]);
  ASSERT_EQ(third->size(), 3u);
  EXPECT_EQ(third->at(1).shade, "EEEEEE");
  EXPECT_EQ(doc->block(2)->block.runs.at(0).size, 14);
  EXPECT_EQ(docx::DocStream::open("")->blockCount(), 0u);
  EXPECT_EQ(docx::DocStream::open("null")->blockCount(), 0u);
}

TEST(DocxModel, WholeNumbersBeyondRangeStayWholeAndOutOfRange) {
  auto doc = read(R"({"blocks":[{"t":"p","space":-99999999999999999999999,
      "runs":[{"size":123456789012345678901234567890,"w":-5}]}]})");
  ASSERT_TRUE(doc) << doc.error();
  const auto& run = doc->blocks.at(0).runs.at(0);
  EXPECT_EQ(docx::fontSize(run.size, 12), 12);
  EXPECT_LT(doc->blocks[0].space, 0);
  EXPECT_EQ(run.w, -5);
}

TEST(DocxModel, DeepNestingDoesNotExhaustTheStack) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // Within what the body reader takes, unknown keys are skipped unread.
  auto doc = read(R"({"junk":)" + nested(5000) + R"(,"blocks":[{"t":"p"}]})");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->blocks.size(), 1u);
  EXPECT_FALSE(read(R"({"blocks":)" + nested(5000) + "}"));
  // Far beyond it, the answer is a plain refusal.
  EXPECT_FALSE(read(R"({"junk":)" + nested(1'000'000) + "}"));
}

TEST(DocxModel, BlockKindsAreExactLowerCase) {
  using docx::BlockKind;
  const std::pair<const char*, BlockKind> cases[] = {
      {"p", BlockKind::Para},       {"h1", BlockKind::Heading1}, {"h2", BlockKind::Heading2},
      {"table", BlockKind::Table},  {"break", BlockKind::Break}, {"P", BlockKind::Skip},
      {"heading", BlockKind::Skip}, {"", BlockKind::Skip},       {"p ", BlockKind::Skip},
  };
  for (auto [t, kind] : cases) EXPECT_EQ(docx::blockKind(t), kind) << t;
}

TEST(DocxModel, SizesOutsideTheirRangesGiveTheDefault) {
  const std::pair<std::int64_t, int> sizes[] = {{0, 12}, {1, 1}, {96, 96}, {97, 12}, {-3, 12}};
  for (auto [size, want] : sizes) EXPECT_EQ(docx::fontSize(size, 12), want) << size;

  struct Pic {
    std::int64_t w, h;
    int width, height;
  };
  const Pic pics[] = {
      {600, 0, 80, 80}, {100, 0, 100, 100}, {500, 700, 500, 700}, {501, 701, 80, 80},
      {0, 50, 80, 50},  {1, 1, 1, 1},       {-1, -1, 80, 80},
  };
  for (auto p : pics) {
    auto s = docx::picSize(p.w, p.h);
    EXPECT_EQ(s.width, p.width) << p.w << "x" << p.h;
    EXPECT_EQ(s.height, p.height) << p.w << "x" << p.h;
  }

  const std::pair<std::int64_t, std::int64_t> spaces[] = {{0, 6}, {10, 10}, {1, 1}, {-4, 6}};
  for (auto [space, want] : spaces) EXPECT_EQ(docx::paraSpace(space), want) << space;
}

TEST(DocxModel, ColoursAreSixHexDigits) {
  const std::pair<const char*, bool> cases[] = {
      {"FF0000", true},   {"1a2B3c", true},  {"#FF0000", false}, {"F00", false},
      {"FF00001", false}, {"GG0000", false}, {"", false},        {"ff 000", false},
  };
  for (auto [colour, ok] : cases) EXPECT_EQ(docx::isColour(colour), ok) << colour;
}

TEST(DocxModel, Base64IsStandardWithPadding) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"TWFu", "Man"},        {"TWE=", "Ma"},          {"TQ==", "M"},
      {"+/8=", "\xfb\xff"},   {"TQ", std::nullopt},    {"TQ=", std::nullopt},
      {"T===", std::nullopt}, {"TQ=A", std::nullopt},  {"TW-u", std::nullopt},
      {"TW_u", std::nullopt}, {"TW\nu", std::nullopt}, {"TQ==TWFu", std::nullopt},
      {"", std::nullopt},     {"TWFu ", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(base::text::decodeBase64(text), want) << text;
}

TEST(DocxModel, PicturesCountOnlyAsPngOrJpegDataUrls) {
  struct Case {
    const char* img;
    const char* ext;  // nullptr: not a picture
  };
  const Case cases[] = {
      {"data:image/png;base64,iVBORw==", "png"},     {"data:image/jpeg;base64,/9j/4A==", "jpg"},
      {"data:image/gif;base64,R0lGOA==", nullptr},   {"data:image/jpg;base64,/9j/4A==", nullptr},
      {"data:image/PNG;base64,iVBORw==", nullptr},   {"data:image/png;base64,", nullptr},
      {"data:image/png;base64,iVBORw=", nullptr},    {"data:image/png;base64,iVBO\nRw==", nullptr},
      {"data:image/png;base64,iVBORw==\n", nullptr}, {"data:image/png,iVBORw==", nullptr},
      {" data:image/png;base64,iVBORw==", nullptr},
  };
  for (const auto& c : cases) {
    auto pic = docx::decodePicture(c.img);
    ASSERT_EQ(pic.has_value(), c.ext != nullptr) << c.img;
    if (pic) {
      EXPECT_EQ(pic->ext, c.ext) << c.img;
    }
  }
  EXPECT_EQ(docx::decodePicture("data:image/png;base64,iVBORw==")->bytes, "\x89PNG");
}

TEST(DocxModel, ColumnsFollowTheLongestRowAndTheWidths) {
  auto table = [](std::vector<std::size_t> lengths, std::vector<std::int64_t> widths) {
    docx::DocBlock b;
    b.t = "table";
    for (auto n : lengths) b.rows.emplace_back(n);
    b.widths = std::move(widths);
    return b;
  };
  struct Case {
    docx::DocBlock block;
    std::vector<std::int64_t> want;
  };
  const Case cases[] = {
      {table({2, 3, 1}, {}), {3400, 3400, 3400}},
      {table({3}, {30}), {3060, 3400, 3400}},
      {table({1, 2}, {}), {5100, 5100}},
      {table({3}, {0, -10, 50}), {3400, 3400, 5100}},
      {table({2}, {60, 60, 60}), {6120, 6120}},
      {table({7}, {}), {1457, 1457, 1457, 1457, 1457, 1457, 1457}},
      {table({0, 0}, {50}), {}},
      {table({}, {}), {}},
  };
  for (const auto& c : cases) {
    auto columns = docx::columnCount(c.block);
    EXPECT_EQ(docx::columnWidths(c.block, columns), c.want);
  }
}

}  // namespace
