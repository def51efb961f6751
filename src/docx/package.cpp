// Assembles the .docx package: content types, relationships, document, styles,
// footer, core properties and pictures, deflated into one ZIP archive.
#include "docx/package.h"

#include <cstdio>
#include <functional>

#include "docx/body.h"
#include "docx/zip.h"

namespace docx {
namespace {

// Two entry points hand one shared assembler a callback that writes the body, either from blocks
// already in memory or from request text parsed as it goes. The callback appends XML to a pipe,
// which deflates it piece by piece, while the body writer collects the pictures on the side. The
// body has to run before the relationships are built, because their picture lines come from what
// the writer collected. The archive entries then follow in a fixed order, pictures last. The first
// error ends the work and is returned in place of the archive.
constexpr std::string_view kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kNsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Serves twice: as the stem of the relationship types, which append "/styles", "/image" and so on,
// and as the namespace bound to the r prefix in the main document.
constexpr std::string_view kRelTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Parts without an Override get their type from their extension, so pictures need no line each:
// png and jpg are the two extensions decodePicture yields. A part added to assemble with a type of
// its own needs an Override here.
std::string contentTypes() {
  std::string out(kDeclaration);
  out +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>\n"
      "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>\n"
      "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n"
      "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>\n"
      "<Override PartName=\"/word/footer1.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>\n"
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>\n"
      "</Types>";
  return out;
}

// The arguments go into the attributes unescaped, so callers must pass text that needs no XML
// escaping.
std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
  std::string out = "<Relationship Id=\"";
  out.append(id).append("\" Type=\"").append(type).append("\" Target=\"");
  out.append(target).append("\"/>\n");
  return out;
}

std::string packageRels() {
  std::string out(kDeclaration);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n";
  out += relationship("rId1", std::string(kRelTypes) + "/officeDocument", "word/document.xml");
  out += relationship(
      "rId2",
      "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
      "docProps/core.xml");
  return out + "</Relationships>";
}

// Targets are relative to the word/ folder, so "styles.xml" means word/styles.xml. The ids rStyles
// and rFoot cannot clash with the pictures' img1, img2 and onwards.
std::string documentRels(std::string_view pictureLines) {
  std::string out(kDeclaration);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n";
  out += relationship("rStyles", std::string(kRelTypes) + "/styles", "styles.xml");
  out += relationship("rFoot", std::string(kRelTypes) + "/footer", "footer1.xml");
  out += pictureLines;
  return out + "</Relationships>";
}

// The main document around its body, which comes between the two.
std::string documentStart() {
  std::string out(kDeclaration);
  out.append("<w:document xmlns:w=\"").append(kNsW).append("\" xmlns:r=\"").append(kRelTypes);
  out += "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">";
  return out + "<w:body>";
}

// The r:id has to match the footer's id in documentRels. Lengths are in twips: the page is 11906
// wide with margins of 850 on both sides, which leaves 10206 for text, just enough for the 10200
// of kTableWidth.
constexpr std::string_view kDocumentEnd =
    "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rFoot\"/>"
    "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"850\" w:right=\"850\" w:bottom=\"850\" w:left=\"850\" w:header=\"400\" "
    "w:footer=\"400\" w:gutter=\"0\"/><w:bidi/></w:sectPr></w:body></w:document>";

// Font sizes here are in half-points: 24 is 12 points, and the headings' 44 and 30 are 22 and 15
// points. Spacing is in twips, so the default space after of 120 is 6 points, the same as
// paraSpace's fallback.
std::string stylesXML() {
  std::string out(kDeclaration);
  out.append("<w:styles xmlns:w=\"").append(kNsW).append("\">\n");
  out +=
      "<w:docDefaults><w:rPrDefault><w:rPr>"
      "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
      "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"he-IL\" w:bidi=\"he-IL\"/>"
      "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:bidi/>"
      "<w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/>"
      "</w:pPr></w:pPrDefault></w:docDefaults>\n"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
      "<w:name w:val=\"Normal\"/><w:pPr><w:bidi/></w:pPr></w:style>\n"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
      "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
      "<w:pPr><w:keepNext/><w:bidi/><w:outlineLvl w:val=\"0\"/></w:pPr>"
      "<w:rPr><w:b/><w:bCs/><w:sz w:val=\"44\"/><w:szCs w:val=\"44\"/></w:rPr></w:style>\n"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/>"
      "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
      "<w:pPr><w:keepNext/><w:bidi/><w:spacing w:before=\"200\"/><w:outlineLvl w:val=\"1\"/>"
      "</w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val=\"30\"/><w:szCs w:val=\"30\"/></w:rPr>"
      "</w:style>\n</w:styles>";
  return out;
}

// Uses a throwaway BodyWriter, so the footer cannot disturb the pictures collected for the body.
// The run has no img and is therefore plain text.
std::string footerXML(std::string_view credit) {
  DocRun run;
  run.text = credit;
  run.color = "7A7A86";
  run.size = 9;
  std::string out(kDeclaration);
  out.append("<w:ftr xmlns:w=\"").append(kNsW).append("\">");
  out += BodyWriter().paraXMLKeep({run}, "", "center", 9, 0, false);
  return out + "</w:ftr>";
}

// The title and creator pass through xmlText since they are free text; `when` is inserted as it
// stands and must already be in the form w3cdtf gives. Both dates get that same moment.
std::string coreXML(std::string_view title, std::string_view creator, std::string_view when) {
  std::string out(kDeclaration);
  out +=
      "<cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  out += "<dc:title>" + xmlText(title) + "</dc:title>";
  out += "<dc:creator>" + xmlText(creator) + "</dc:creator>";
  for (std::string_view element : {"dcterms:created", "dcterms:modified"}) {
    out.append("<").append(element).append(" xsi:type=\"dcterms:W3CDTF\">").append(when);
    out.append("</").append(element).append(">");
  }
  return out + "</cp:coreProperties>";
}

}  // namespace

std::string picRels(const std::vector<DocPic>& pictures) {
  std::string out;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // Numbering starts at 1 and follows list order. The second picture, a jpg, becomes id img2
    // with target media/pic2.jpg; assemble builds its entry names by the same rule, and the two
    // must stay in step.
    const std::string n = std::to_string(i + 1);
    out += relationship("img" + n, std::string(kRelTypes) + "/image",
                        "media/pic" + n + "." + pictures[i].ext);
  }
  return out;
}

std::string w3cdtf(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // floor rounds towards the past even before 1970, which keeps the time of day from going
  // negative. One second before the epoch gives the day before and 23:59:59, where truncation
  // would give 1 January and minus one second.
  const auto seconds = floor<std::chrono::seconds>(when);
  const auto day = floor<days>(seconds);
  const year_month_day date{day};
  const hh_mm_ss time{seconds - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

namespace {

// Far more than any real document, and well below what would take long to
// build or fill the disk.
constexpr std::uint64_t kMaxBodyXml = 512ull << 20;
// The body's XML is handed to the compressor in pieces of about this size.
constexpr std::size_t kPiece = std::size_t{256} << 10;

// Marks a fault in building the package, as opposed to BadInput, which streamBody uses for text
// that doesn't fit the model.
BuildError failed(std::string why) { return {BuildError::Failed, std::move(why)}; }

// The main document on its way into its Deflate stream: the writer's XML is
// gathered in `xml` and poured into the compressor a piece at a time.
class DocumentPipe {
 public:
  DocumentPipe() { xml = documentStart(); }

  // Writers append here directly and then call pour. Nothing checks the size between pours, so it
  // can pass kPiece by whatever was appended last.
  std::string xml;

  // Pours the XML gathered so far once it fills a piece (or at once, `all`).
  std::expected<void, BuildError> pour(bool all = false) {
    if (!all && xml.size() < kPiece) return {};
    // Counts uncompressed bytes, the opening and closing markup included, and does so before
    // compressing, so a piece that crosses the limit is refused without being deflated. A total
    // exactly at the limit still passes.
    poured_ += xml.size();
    if (poured_ > kMaxBodyXml) return std::unexpected(failed("document too large"));
    auto wrote = deflater_.write(xml);
    if (!wrote) return std::unexpected(failed(wrote.error()));
    // The deflater has taken the whole piece by the time write returns, so the buffer can be
    // reused.
    xml.clear();
    return {};
  }

  std::expected<Deflated, BuildError> finish() {
    xml += kDocumentEnd;
    // Forced, because the tail is usually shorter than a piece and would otherwise stay behind in
    // the buffer.
    if (auto poured = pour(true); !poured) return std::unexpected(poured.error());
    auto done = deflater_.finish();
    if (!done) return std::unexpected(failed(done.error()));
    return std::move(*done);
  }

 private:
  Deflater deflater_{Packing::Text};
  std::uint64_t poured_ = 0;
};

// One table a row at a time; `row(j)` gives row j or the reason it cannot.
template <class Row>
std::expected<void, BuildError> writeTable(BodyWriter& writer, DocumentPipe& pipe,
                                           const DocBlock& table, std::size_t columns,
                                           std::size_t rows, Row row) {
  // Zero columns means no rows, or rows that are all empty; such a table leaves no trace in the
  // document.
  if (columns == 0) return {};
  // Judged from the row and column counts alone, so an oversized grid is refused before the widths
  // are worked out or a row is read.
  if (tableGridBound(rows, columns) > kMaxBodyXml)
    return std::unexpected(failed("document too large"));
  const auto widths = columnWidths(table, columns);
  pipe.xml += writer.tableStart(table, widths);
  for (std::size_t j = 0; j < rows; ++j) {
    // The cells live for one pass of the loop, so a row is released before the next one is
    // fetched.
    auto cells = row(j);
    if (!cells) return std::unexpected(cells.error());
    pipe.xml += writer.tableRow(table, widths, *cells, j, rows);
    if (auto poured = pipe.pour(); !poured) return poured;
  }
  pipe.xml += writer.tableEnd();
  return pipe.pour();
}

// Writes the body into the pipe with the writer; an error stops it.
using BodySource = std::function<std::expected<void, BuildError>(BodyWriter&, DocumentPipe&)>;

std::expected<std::string, BuildError> assemble(std::string_view title, std::string_view credit,
                                                std::string_view creator, const BodySource& body) {
  // The writer, and with it the pictures, belongs to this document alone.
  BodyWriter writer;
  DocumentPipe pipe;
  if (auto wrote = body(writer, pipe); !wrote) return std::unexpected(wrote.error());
  auto document = pipe.finish();
  if (!document) return std::unexpected(document.error());

  // Built only now because picRels needs the complete picture list, which exists once the body has
  // been written.
  const std::string parts[] = {
      contentTypes(),
      packageRels(),
      documentRels(picRels(writer.pictures())),
  };
  const std::string after[] = {
      stylesXML(),
      footerXML(credit),
      coreXML(title, creator, w3cdtf(std::chrono::system_clock::now())),
  };
  constexpr std::string_view kBefore[] = {"[Content_Types].xml", "_rels/.rels",
                                          "word/_rels/document.xml.rels"};
  constexpr std::string_view kAfter[] = {"word/styles.xml", "word/footer1.xml",
                                         "docProps/core.xml"};
  ZipWriter zip;
  auto add = [&zip](std::string_view name, std::string_view data,
                    Packing packing) -> std::expected<void, BuildError> {
    auto deflated = deflateEntry(data, packing);
    if (!deflated) return std::unexpected(failed(deflated.error()));
    if (auto added = zip.add(name, *deflated); !added)
      return std::unexpected(failed(added.error()));
    return {};
  };
  for (std::size_t i = 0; i < 3; ++i)
    if (auto added = add(kBefore[i], parts[i], Packing::Text); !added)
      return std::unexpected(added.error());
  // Already deflated by the pipe, so it goes in directly and not through the helper, which would
  // compress it a second time.
  if (auto added = zip.add("word/document.xml", *document); !added)
    return std::unexpected(failed(added.error()));
  // The archive has its own copy of these bytes by now; letting go of them here avoids holding
  // both while the remaining parts are added.
  document->bytes = {};
  for (std::size_t i = 0; i < 3; ++i)
    if (auto added = add(kAfter[i], after[i], Packing::Text); !added)
      return std::unexpected(added.error());
  // Pictures arrive compressed by their own formats. Each is let go once it
  // is in the archive, which grows as the list shrinks.
  auto list = writer.takePictures();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Has to equal the target in picRels once word/ is put in front, so takePictures must keep the
    // order that pictures() showed.
    const std::string name = "word/media/pic" + std::to_string(i + 1) + "." + list[i].ext;
    if (auto added = add(name, list[i].bytes, Packing::Compressed); !added)
      return std::unexpected(added.error());
    // Swapping with an empty string gives the memory back, whereas clear() would usually keep the
    // capacity.
    std::string().swap(list[i].bytes);
  }
  auto archive = zip.finish();
  if (!archive) return std::unexpected(failed(archive.error()));
  return std::move(*archive);
}

// The body of a document read as it is written: a block at a time, a table
// a row at a time, a paragraph a run at a time (a picture's data URL is let go
// once it is decoded).
std::expected<void, BuildError> streamBody(const DocStream& doc, BodyWriter& writer,
                                           DocumentPipe& pipe) {
  auto bad = [](std::string why) { return BuildError{BuildError::BadInput, std::move(why)}; };
  for (std::size_t i = 0; i < doc.blockCount(); ++i) {
    // Blocks are parsed on demand, so a malformed one may surface after earlier blocks have been
    // compressed. The error then discards the whole document.
    auto lazy = doc.block(i);
    if (!lazy) return std::unexpected(bad(lazy.error()));
    DocBlock& block = lazy->block;
    if (blockKind(block.t) == BlockKind::Table) {
      // Captures the current block by reference, which holds because writeTable calls it only
      // while that block is alive. A row of the wrong shape is reported as BadInput, passing
      // through writeTable unchanged.
      auto row = [&](std::size_t j) -> std::expected<std::vector<DocCell>, BuildError> {
        auto cells = DocStream::readTableRow(lazy->rows[j]);
        if (!cells) return std::unexpected(bad(cells.error()));
        return std::move(*cells);
      };
      auto wrote = writeTable(writer, pipe, block, lazy->columns, lazy->rows.size(), row);
      if (!wrote) return wrote;
    } else if (auto shape = paraShape(block)) {
      pipe.xml += writer.paraStart(shape->style, block.align, shape->spaceAfter, shape->keep);
      for (auto& run : block.runs) {
        pipe.xml += writer.runXML(run, shape->defaultSize);
        // Frees the data URL before the next run is written, so a paragraph with many pictures
        // sheds each encoded copy as it goes.
        std::string().swap(run.img);
        if (auto poured = pipe.pour(); !poured) return poured;
      }
      pipe.xml += BodyWriter::paraEnd;
    } else {
      // Takes the blocks that are neither tables nor given a shape by paraShape.
      pipe.xml += writer.blockXML(block);
    }
    if (auto poured = pipe.pour(); !poured) return poured;
  }
  return {};
}

}  // namespace

// Here the blocks are already in the model's form and fetching a row cannot fail, so any error
// from this overload is of kind Failed.
std::expected<std::string, BuildError> makeDocx(std::string_view title, std::string_view credit,
                                                const std::vector<DocBlock>& blocks,
                                                std::string_view creator) {
  return assemble(title, credit, creator, [&blocks](BodyWriter& writer, DocumentPipe& pipe) {
    for (const auto& block : blocks) {
      if (blockKind(block.t) == BlockKind::Table) {
        // Returns by value, so a row is copied for the time it takes to write it and the caller's
        // blocks stay untouched.
        auto row = [&block](std::size_t j) -> std::expected<std::vector<DocCell>, BuildError> {
          return block.rows[j];
        };
        auto wrote = writeTable(writer, pipe, block, columnCount(block), block.rows.size(), row);
        if (!wrote) return wrote;
        // writeTable has poured already, so the pour below is not needed.
        continue;
      }
      pipe.xml += writer.blockXML(block);
      if (auto poured = pipe.pour(); !poured) return poured;
    }
    // The type is spelled out because the lambda's return type is deduced and must agree with the
    // earlier returns; a bare {} would not compile.
    return std::expected<void, BuildError>{};
  });
}

// Capturing `doc` by reference is enough, since assemble runs the callback before it returns. The
// text behind `doc` must stay alive until then, as blocks and rows are still read from it.
std::expected<std::string, BuildError> makeDocx(const DocStream& doc, std::string_view creator) {
  return assemble(
      doc.title(), doc.credit(), creator,
      [&doc](BodyWriter& writer, DocumentPipe& pipe) { return streamBody(doc, writer, pipe); });
}

}  // namespace docx
