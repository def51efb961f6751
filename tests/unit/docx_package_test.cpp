// The Word package: the ZIP container's bytes, the fixed parts, pictures and
// assemblies side by side. (Independent readers open the files in tests/e2e/docx.test.js.)
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "base/json.h"
#include "docx/body.h"
#include "docx/model.h"
#include "docx/package.h"
#include "docx/zip.h"

namespace {

constexpr std::string_view kCreator = "Pelmora · Korvid";

using docx::DocBlock;
using docx::DocRun;

std::uint32_t get(std::string_view s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s.at(at + i));
  return v;
}

struct Entry {
  std::string name;
  std::string data;
  std::uint32_t flags, method, time, date;
};

std::string inflateRaw(std::string_view in, std::size_t size) {
  std::string out(size, '\0');
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, -15), Z_OK);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(zs.avail_in, 0u);
  inflateEnd(&zs);
  return out;
}

// Reads an archive through its central directory, checking every field that
// the local header repeats and every CRC, the way an unzipping program would.
std::vector<Entry> readZip(std::string_view zip) {
  std::vector<Entry> out;
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(get(zip, end, 4), 0x06054b50u);
  const std::size_t count = get(zip, end + 10, 2);
  EXPECT_EQ(get(zip, end + 8, 2), count);
  std::size_t at = get(zip, end + 16, 4);
  EXPECT_EQ(at + get(zip, end + 12, 4), end);
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(get(zip, at, 4), 0x02014b50u);
    Entry e{std::string(zip.substr(at + 46, get(zip, at + 28, 2))),
            "",
            get(zip, at + 8, 2),
            get(zip, at + 10, 2),
            get(zip, at + 12, 2),
            get(zip, at + 14, 2)};
    const std::uint32_t crc = get(zip, at + 16, 4);
    const std::size_t packed = get(zip, at + 20, 4), size = get(zip, at + 24, 4);
    const std::size_t local = get(zip, at + 42, 4);
    EXPECT_EQ(get(zip, local, 4), 0x04034b50u);
    EXPECT_EQ(zip.substr(local + 4, 26), zip.substr(at + 6, 26)) << e.name;
    EXPECT_EQ(zip.substr(local + 30, e.name.size()), e.name);
    e.data = inflateRaw(zip.substr(local + 30 + e.name.size(), packed), size);
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), e.data.size()), crc);
    at += 46 + e.name.size();
    out.push_back(std::move(e));
  }
  EXPECT_EQ(at, end);
  return out;
}

const Entry& part(const std::vector<Entry>& entries, std::string_view name) {
  for (const auto& e : entries)
    if (e.name == name) return e;
  static const Entry none{};
  ADD_FAILURE() << "no entry " << name;
  return none;
}

DocBlock para(std::vector<DocRun> runs) {
  DocBlock b;
  b.t = "p";
  b.runs = std::move(runs);
  return b;
}

DocRun img(std::string url) {
  DocRun r;
  r.img = std::move(url);
  return r;
}

DocRun text(std::string s) {
  DocRun r;
  r.text = std::move(s);
  return r;
}

std::vector<Entry> make(std::string_view title, std::string_view credit,
                        const std::vector<DocBlock>& blocks) {
  auto bytes = docx::makeDocx(title, credit, blocks, kCreator);
  EXPECT_TRUE(bytes) << bytes.error().why;
  return bytes ? readZip(*bytes) : std::vector<Entry>{};
}

const char* const kFixed[] = {
    "[Content_Types].xml", "_rels/.rels",     "word/_rels/document.xml.rels",
    "word/document.xml",   "word/styles.xml", "word/footer1.xml",
    "docProps/core.xml",
};

TEST(DocxPackage, EntriesInOrderDeflatedWithoutDates) {
  auto entries =
      make("t", "c",
           {para({img("data:image/png;base64,iVBORw0KGgo="), text("x"),
                  img("data:image/gif;base64,R0lGOA=="), img("data:image/jpeg;base64,/9j/4AAQ")})});
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  std::vector<std::string> want(std::begin(kFixed), std::end(kFixed));
  want.push_back("word/media/pic1.png");
  want.push_back("word/media/pic2.jpg");
  EXPECT_EQ(names, want);
  for (const auto& e : entries) {
    EXPECT_EQ(e.method, 8u) << e.name;
    EXPECT_EQ(e.time, 0u) << e.name;
    EXPECT_EQ(e.date, 0u) << e.name;
    EXPECT_EQ(e.flags, 0x800u) << e.name;
    if (e.name.ends_with(".xml") || e.name.ends_with(".rels")) {
      EXPECT_TRUE(
          e.data.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<"))
          << e.name;
    }
  }
  EXPECT_EQ(part(entries, "word/media/pic1.png").data, "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(part(entries, "word/media/pic2.jpg").data, std::string("\xFF\xD8\xFF\xE0\x00\x10", 6));

  const auto& rels = part(entries, "word/_rels/document.xml.rels").data;
  const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  EXPECT_NE(
      rels.find("<Relationship Id=\"rStyles\" Type=\"" + type +
                "styles\" Target=\"styles.xml\"/>\n<Relationship Id=\"rFoot\" Type=\"" + type +
                "footer\" Target=\"footer1.xml\"/>\n<Relationship Id=\"img1\" Type=\"" + type +
                "image\" Target=\"media/pic1.png\"/>\n<Relationship Id=\"img2\" Type=\"" + type +
                "image\" Target=\"media/pic2.jpg\"/>\n</Relationships>"),
      std::string::npos)
      << rels;
  const auto& document = part(entries, "word/document.xml").data;
  EXPECT_NE(document.find("r:embed=\"img1\""), std::string::npos);
  EXPECT_NE(document.find("r:embed=\"img2\""), std::string::npos);
  EXPECT_EQ(document.find("img3"), std::string::npos);
}

TEST(DocxPackage, EmptyDocumentHoldsOnlyTheSection) {
  auto entries = make("", "קרדיט\nשורה", {});
  const auto& document = part(entries, "word/document.xml").data;
  EXPECT_NE(document.find("<w:body><w:sectPr><w:footerReference w:type=\"default\" "
                          "r:id=\"rFoot\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar "
                          "w:top=\"850\" w:right=\"850\" w:bottom=\"850\" w:left=\"850\" "
                          "w:header=\"400\" w:footer=\"400\" w:gutter=\"0\"/><w:bidi/>"
                          "</w:sectPr></w:body></w:document>"),
            std::string::npos)
      << document;
  for (const char* ns : {"xmlns:w=", "xmlns:r=", "xmlns:wp="})
    EXPECT_NE(document.find(ns), std::string::npos) << ns;

  const auto& footer = part(entries, "word/footer1.xml").data;
  EXPECT_NE(footer.find("<w:jc w:val=\"center\"/>"), std::string::npos);
  EXPECT_NE(footer.find("w:after=\"0\""), std::string::npos);
  EXPECT_NE(footer.find("<w:color w:val=\"7A7A86\"/><w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/>"),
            std::string::npos);
  EXPECT_NE(footer.find(">קרדיט</w:t><w:br/><w:t xml:space=\"preserve\">שורה<"), std::string::npos);

  EXPECT_EQ(part(entries, "word/_rels/document.xml.rels").data.find("img"), std::string::npos);
  const auto& types = part(entries, "[Content_Types].xml").data;
  for (const char* needle :
       {"<Default Extension=\"png\" ContentType=\"image/png\"/>",
        "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>",
        "PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"",
        "PartName=\"/word/footer1.xml\"", "PartName=\"/word/styles.xml\"",
        "PartName=\"/docProps/core.xml\""})
    EXPECT_NE(types.find(needle), std::string::npos) << needle;
}

TEST(DocxPackage, CorePropertiesCarryTitleCreatorAndUtcTime) {
  using namespace std::chrono;
  EXPECT_EQ(docx::w3cdtf(sys_days{2024y / 3 / 5} + 7h + 8min + 9s + 999ms), "2024-03-05T07:08:09Z");
  EXPECT_EQ(docx::w3cdtf(sys_days{1999y / 12 / 31} + 23h + 59min + 59s), "1999-12-31T23:59:59Z");

  const std::string before = docx::w3cdtf(system_clock::now());
  auto entries = make("A & B <c>", "", {});
  const std::string after = docx::w3cdtf(system_clock::now());
  const auto& core = part(entries, "docProps/core.xml").data;
  EXPECT_NE(core.find("<dc:title>A &amp; B &lt;c&gt;</dc:title>"), std::string::npos);
  EXPECT_NE(core.find("<dc:creator>Pelmora · Korvid</dc:creator>"), std::string::npos);
  const std::string open = "<dcterms:created xsi:type=\"dcterms:W3CDTF\">";
  const auto at = core.find(open);
  ASSERT_NE(at, std::string::npos);
  const std::string created = core.substr(at + open.size(), 20);
  EXPECT_GE(created, before);
  EXPECT_LE(created, after);
  EXPECT_NE(
      core.find("<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + created + "</dcterms:modified>"),
      std::string::npos);
}

TEST(DocxPackage, StylesDefineTheHeadings) {
  auto entries = make("", "", {});
  const auto& styles = part(entries, "word/styles.xml").data;
  for (const char* needle : {
           "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:sz w:val=\"24\"/>"
           "<w:szCs w:val=\"24\"/><w:lang w:val=\"he-IL\" w:bidi=\"he-IL\"/>",
           "<w:pPr><w:bidi/><w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/>",
           "w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>",
           "w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
           "<w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:bidi/>"
           "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val=\"44\"/>",
           "<w:spacing w:before=\"200\"/><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:b/><w:bCs/>"
           "<w:sz w:val=\"30\"/>",
       })
    EXPECT_NE(styles.find(needle), std::string::npos) << needle;
}

TEST(DocxPackage, ConcurrentAssembliesKeepTheirOwnPictures) {
  constexpr int kThreads = 8;
  std::vector<std::vector<Entry>> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &results] {
      // Picture k of thread i is the two bytes 0 and i * 16 + k.
      constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
      std::vector<DocRun> runs;
      for (int k = 0; k < 3 + i; ++k)
        runs.push_back(
            img(std::string("data:image/png;base64,A") + alphabet[i] + alphabet[k * 4] + "="));
      auto bytes = docx::makeDocx("", "", {para(runs)}, kCreator);
      if (bytes) results[i] = readZip(*bytes);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_EQ(results[i].size(), 7u + 3 + i) << i;
    for (int k = 0; k < 3 + i; ++k) {
      const auto& pic = results[i][7 + k];
      EXPECT_EQ(pic.name, "word/media/pic" + std::to_string(k + 1) + ".png");
      EXPECT_EQ(pic.data, std::string({'\0', static_cast<char>(i * 16 + k)})) << i << " " << k;
    }
  }
}

// A document written a row at a time passes through the compressor in many
// pieces, cut wherever a piece fills: it must come out as the same parts as
// the document built from its whole model.
TEST(DocxPackage, AStreamedDocumentMakesTheSamePartsAsItsModel) {
  std::string json = R"({"title":"T & t","credit":"c","blocks":[
      {"t":"h1","runs":[{"text":"כותרת"}]},
      {"t":"p","runs":[{"img":"data:image/png;base64,iVBORw0KGgo=","w":20},{"text":"x"}]},
      {"t":"table","head":true,"keep":true,"widths":[40],"rows":[)";
  for (int i = 0; i < 6000; ++i) {
    if (i > 0) json += ",";
    json += R"([{"paras":[[{"text":"שורה )" + std::to_string(i) +
            R"( <&>\"\n"}]],"shade":"EEEEEE"},{"paras":[[{"text":"b","b":true}],[]]}])";
  }
  json += R"(,[]]},{"t":"break"},{"t":"p","runs":[{"img":"data:image/jpeg;base64,/9j/4AAQ"}]}]})";

  auto parsed = base::json::parseFirst(json);
  ASSERT_TRUE(parsed);
  auto model = docx::readDoc(parsed->root());
  ASSERT_TRUE(model) << model.error();
  auto whole = docx::makeDocx(model->title, model->credit, model->blocks, kCreator);
  auto stream = docx::DocStream::open(json);
  ASSERT_TRUE(stream) << stream.error();
  auto streamed = docx::makeDocx(*stream, kCreator);
  ASSERT_TRUE(whole && streamed);
  auto a = readZip(*whole), b = readZip(*streamed);
  ASSERT_EQ(a.size(), 9u);
  ASSERT_EQ(b.size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(b[i].name, a[i].name);
    if (a[i].name != "docProps/core.xml") {
      EXPECT_EQ(b[i].data, a[i].data) << a[i].name;
    }
  }
  const auto& document = part(b, "word/document.xml").data;
  EXPECT_GT(document.size(), 4u << 20);                              // many pieces
  EXPECT_EQ(std::count(document.begin(), document.end(), '\n'), 1);  // the declaration's
  EXPECT_TRUE(document.ends_with("</w:body></w:document>"));
}

TEST(DocxPackage, AStreamedDocumentOfTheWrongShapeIsBadInput) {
  std::string rows;
  for (int i = 0; i < 3000; ++i) rows += R"([{"paras":[[{"text":"ok"}]]}],)";
  const std::string cases[] = {
      R"({"blocks":[{"t":"p","runs":[{"size":"12"}]}]})",
      R"({"blocks":[{"t":"table","rows":[[{"paras":[{}]}]]}]})",
      // The fault in the last row, after thousands of rows were written.
      R"({"blocks":[{"t":"table","rows":[)" + rows + R"([{"shade":0}]]}]})",
      R"({"blocks":[{"t":"p"},{"t":"table","rows":[)" + rows + R"(7]}]})",
  };
  for (const auto& json : cases) {
    auto stream = docx::DocStream::open(json);
    ASSERT_TRUE(stream) << json;
    auto made = docx::makeDocx(*stream, kCreator);
    ASSERT_FALSE(made) << json.substr(0, 80);
    EXPECT_EQ(made.error().kind, docx::BuildError::BadInput) << json.substr(0, 80);
  }
  // Too large is not a fault of the shape.
  std::string grid = R"({"blocks":[{"t":"table","rows":[[)";
  for (int i = 0; i < 30000; ++i) grid += "{},";
  grid += "{}]";
  for (int i = 0; i < 30000; ++i) grid += ",[]";
  grid += "]}]}";
  auto made = docx::makeDocx(*docx::DocStream::open(grid), kCreator);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().kind, docx::BuildError::Failed);
}

TEST(DocxZip, ArchiveLimits) {
  auto none = docx::zipArchive({});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::string("PK\x05\x06", 4) + std::string(18, '\0'));

  const std::string big(300'000, 'a');
  auto one = docx::zipArchive(
      {{"a/b.txt", big}, {"empty", "", docx::Packing::Compressed}, {"שם.txt", "x"}});
  ASSERT_TRUE(one);
  EXPECT_LT(one->size(), 2000u);
  auto entries = readZip(*one);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].data, big);
  EXPECT_EQ(entries[1].data, "");
  EXPECT_EQ(entries[2].name, "שם.txt");

  std::vector<docx::ZipEntry> many(65536, docx::ZipEntry{"e", ""});
  EXPECT_FALSE(docx::zipArchive(many));
}

}  // namespace

// Short rows are filled up to the longest one: a request of a few kilobytes can
// ask for gigabytes of markup, which is refused before anything is built.
TEST(DocxPackage, RefusesADocumentThatWouldGrowBeyondReason) {
  docx::DocBlock table;
  table.t = "table";
  table.rows.resize(30000);
  table.rows[0].resize(30000);
  auto made = docx::makeDocx("t", "c", {table}, kCreator);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().kind, docx::BuildError::Failed);
  EXPECT_EQ(made.error().why, "document too large");

  table.rows.resize(300);
  table.rows[0].resize(300);
  EXPECT_TRUE(docx::makeDocx("t", "c", {table}, kCreator).has_value());
}
