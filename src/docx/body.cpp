// WordprocessingML for paragraphs, runs, pictures and tables of the Word model.
#include "docx/body.h"

#include <cstdint>

#include "base/text.h"

namespace docx {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isXmlChar(char32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
}

std::string num(std::int64_t n) { return std::to_string(n); }

// One attribute, its value written as given (callers pass safe values).
std::string attr(std::string_view name, std::string_view value) {
  std::string out;
  out.append(" ").append(name).append("=\"").append(value).append("\"");
  return out;
}

std::string textRunXML(const DocRun& run, int defaultSize) {
  std::string size = num(2 * fontSize(run.size, defaultSize));
  std::string out = "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>";
  if (run.b) out += "<w:b/><w:bCs/>";
  if (isColour(run.color)) out += "<w:color" + attr("w:val", run.color) + "/>";
  out += "<w:sz" + attr("w:val", size) + "/><w:szCs" + attr("w:val", size) + "/><w:rtl/></w:rPr>";
  std::string_view text = run.text;
  for (bool first = true;; first = false) {
    std::size_t end = text.find('\n');
    if (!first) out += "<w:br/>";
    out += "<w:t xml:space=\"preserve\">" + xmlText(text.substr(0, end)) + "</w:t>";
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out + "</w:r>";
}

std::string tableProperties(std::string_view line) {
  std::string border =
      attr("w:val", line) + attr("w:sz", "6") + attr("w:space", "0") + attr("w:color", "9A9A9A");
  std::string out = "<w:tblPr><w:bidiVisual/><w:tblW w:w=\"10200\" w:type=\"dxa\"/><w:tblBorders>";
  for (std::string_view side : {"top", "left", "bottom", "right", "insideH", "insideV"})
    out.append("<w:").append(side).append(border).append("/>");
  out += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar>";
  for (auto [side, margin] :
       {std::pair{"top", "60"}, {"left", "100"}, {"bottom", "60"}, {"right", "100"}})
    out.append("<w:").append(side).append(attr("w:w", margin)).append(" w:type=\"dxa\"/>");
  return out + "</w:tblCellMar></w:tblPr>";
}

}  // namespace

std::string xmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t cp = 0;
    std::size_t len = base::text::utf8Sequence(text, cp);
    if (len == 0 || !isXmlChar(cp)) {
      out += kReplacement;
      len = len == 0 ? 1 : len;
    } else {
      switch (cp) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&#34;";
          break;
        case '\'':
          out += "&#39;";
          break;
        case '\t':
          out += "&#x9;";
          break;
        case '\n':
          out += "&#xA;";
          break;
        case '\r':
          out += "&#xD;";
          break;
        default:
          out.append(text.substr(0, len));
      }
    }
    text.remove_prefix(len);
  }
  return out;
}

std::string BodyWriter::runXML(const DocRun& run, int defaultSize) {
  return run.img.empty() ? textRunXML(run, defaultSize) : picXML(run);
}

std::string BodyWriter::picXML(const DocRun& run) {
  auto picture = decodePicture(run.img);
  if (!picture) return {};
  pictures_.push_back({picture->ext, std::move(picture->bytes)});
  const std::string n = num(static_cast<std::int64_t>(pictures_.size()));
  const PicSize size = picSize(run.w, run.h);
  const std::string cx = num(std::int64_t{size.width} * 12700);
  const std::string cy = num(std::int64_t{size.height} * 12700);
  const std::string extent = attr("cx", cx) + attr("cy", cy);
  std::string out = "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">";
  out += "<wp:extent" + extent + "/>";
  out += "<wp:docPr" + attr("id", n) + attr("name", "Picture " + n) + "/>";
  out += "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
  out += "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
  out += "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
  out += "<pic:nvPicPr><pic:cNvPr" + attr("id", n) + attr("name", "pic" + n + "." + picture->ext);
  out += "/><pic:cNvPicPr/></pic:nvPicPr>";
  out += "<pic:blipFill><a:blip" + attr("r:embed", "img" + n) + "/>";
  out += "<a:stretch><a:fillRect/></a:stretch></pic:blipFill>";
  out += "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext" + extent + "/></a:xfrm>";
  out += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>";
  return out + "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

std::string BodyWriter::paraXMLKeep(const DocRuns& runs, std::string_view style,
                                    std::string_view align, int defaultSize,
                                    std::int64_t spaceAfter, bool keep) {
  std::string out = paraStart(style, align, spaceAfter, keep);
  for (const auto& run : runs) out += runXML(run, defaultSize);
  return out.append(paraEnd);
}

std::string BodyWriter::paraStart(std::string_view style, std::string_view align,
                                  std::int64_t spaceAfter, bool keep) {
  std::string out = "<w:p><w:pPr>";
  if (!style.empty()) out += "<w:pStyle" + attr("w:val", xmlText(style)) + "/>";
  if (keep) out += "<w:keepNext/>";
  out += "<w:bidi/><w:spacing w:before=\"0\"" + attr("w:after", num(spaceAfter * 20)) + "/>";
  if (align == "center") out += "<w:jc w:val=\"center\"/>";
  return out + "</w:pPr>";
}

std::string BodyWriter::cellXML(const DocCell* cell, const DocBlock& block, std::int64_t width,
                                bool keep) {
  std::string out = "<w:tc><w:tcPr><w:tcW" + attr("w:w", num(width)) + " w:type=\"dxa\"/>";
  if (cell && isColour(cell->shade))
    out += "<w:shd w:val=\"clear\" w:color=\"auto\"" + attr("w:fill", cell->shade) + "/>";
  if (block.center) out += "<w:vAlign w:val=\"center\"/>";
  out += "</w:tcPr>";
  std::string_view align = block.center ? "center" : "";
  if (!cell || cell->paras.empty()) {
    out += paraXMLKeep({}, "", align, 11, 2, keep);
  } else {
    for (const auto& para : cell->paras) out += paraXMLKeep(para, "", align, 11, 2, keep);
  }
  return out + "</w:tc>";
}

std::string BodyWriter::tableStart(const DocBlock& table, const std::vector<std::int64_t>& widths) {
  std::string out = "<w:tbl>" + tableProperties(table.border == "dashed" ? "dashed" : "single");
  out += "<w:tblGrid>";
  for (auto width : widths) out += "<w:gridCol" + attr("w:w", num(width)) + "/>";
  return out + "</w:tblGrid>";
}

std::string BodyWriter::tableRow(const DocBlock& table, const std::vector<std::int64_t>& widths,
                                 const std::vector<DocCell>& row, std::size_t j, std::size_t rows) {
  std::string out = "<w:tr><w:trPr><w:cantSplit/>";
  if (j == 0 && table.head) out += "<w:tblHeader/>";
  if (table.height > 0)
    out += "<w:trHeight" + attr("w:val", num(table.height * 20)) + " w:hRule=\"atLeast\"/>";
  out += "</w:trPr>";
  const bool keep = table.keep && j + 1 < rows;
  for (std::size_t k = 0; k < widths.size(); ++k)
    out += cellXML(k < row.size() ? &row[k] : nullptr, table, widths[k], keep);
  return out + "</w:tr>";
}

std::string BodyWriter::tableEnd() { return "</w:tbl>" + paraXMLKeep({}, "", "", 6, 4, false); }

std::string BodyWriter::tableXML(const DocBlock& block) {
  const std::size_t columns = columnCount(block);
  if (columns == 0) return {};
  const auto widths = columnWidths(block, columns);
  std::string out = tableStart(block, widths);
  const std::size_t rows = block.rows.size();
  for (std::size_t j = 0; j < rows; ++j) out += tableRow(block, widths, block.rows[j], j, rows);
  return out + tableEnd();
}

std::optional<ParaShape> paraShape(const DocBlock& block) {
  switch (blockKind(block.t)) {
    case BlockKind::Para:
      return ParaShape{"", 12, paraSpace(block.space), block.keep};
    case BlockKind::Heading1:
      return ParaShape{"Heading1", 22, 8, false};
    case BlockKind::Heading2:
      return ParaShape{"Heading2", 15, 6, false};
    default:
      return std::nullopt;
  }
}

std::string BodyWriter::blockXML(const DocBlock& block) {
  if (auto shape = paraShape(block))
    return paraXMLKeep(block.runs, shape->style, block.align, shape->defaultSize, shape->spaceAfter,
                       shape->keep);
  switch (blockKind(block.t)) {
    case BlockKind::Break:
      return "<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    case BlockKind::Table:
      return tableXML(block);
    default:
      return {};
  }
}

// Generous sizes of the markup of an empty row and of an empty cell.
constexpr std::uint64_t kRowMarkup = 200, kCellMarkup = 600;

std::uint64_t tableGridBound(std::size_t rows, std::size_t columns) {
  return std::uint64_t{rows} * (kRowMarkup + std::uint64_t{columns} * kCellMarkup);
}

}  // namespace docx
