// The body writer: blocks and runs of the Word model as WordprocessingML
// fragments, laid out right to left, every property in the schema's order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docx/model.h"

namespace docx {

// Text escaped for XML character data. What XML cannot carry (control
// characters, U+FFFE, U+FFFF) and every byte that is not part of valid UTF-8
// becomes U+FFFD.
std::string xmlText(std::string_view text);

// One picture of a document; its number is its position in the writer's
// picture list, counted from 1.
struct DocPic {
  std::string ext;  // "png" or "jpg"
  std::string bytes;
};

// How a block of a paragraph kind ("p", "h1", "h2") is written: its style
// (none for "p"), the default size of its runs, its space after in points, and
// whether it keeps with the next paragraph.
struct ParaShape {
  std::string_view style;
  int defaultSize;
  std::int64_t spaceAfter;
  bool keep;
};
std::optional<ParaShape> paraShape(const DocBlock& block);

// Writes the body of one document and collects its pictures as it goes: a
// picture's number is its position in the writer's list. Every document has a
// writer of its own, so documents can be written side by side.
class BodyWriter {
 public:
  // One run: a picture run goes to picXML, any other run is a w:r of text.
  std::string runXML(const DocRun& run, int defaultSize);

  // A picture run as an inline drawing, appending the picture to the list; an
  // unusable picture gives nothing (and the list is left as it was).
  std::string picXML(const DocRun& run);

  // One paragraph. An empty style writes no w:pStyle; align "center" centres it.
  std::string paraXMLKeep(const DocRuns& runs, std::string_view style, std::string_view align,
                          int defaultSize, std::int64_t spaceAfter, bool keep);
  // The same paragraph in pieces, for one written a run at a time: its start
  // with its properties, then runXML of each run, then paraEnd.
  std::string paraStart(std::string_view style, std::string_view align, std::int64_t spaceAfter,
                        bool keep);
  static constexpr std::string_view paraEnd = "</w:p>";

  // One table followed by one empty paragraph, or nothing when no row has a cell.
  std::string tableXML(const DocBlock& block);

  // The same table in pieces, for one written a row at a time: its start (the
  // properties and the grid of its column widths, from columnWidths), row j
  // of `rows`, and its end with the paragraph after it.
  std::string tableStart(const DocBlock& table, const std::vector<std::int64_t>& widths);
  std::string tableRow(const DocBlock& table, const std::vector<std::int64_t>& widths,
                       const std::vector<DocCell>& row, std::size_t j, std::size_t rows);
  std::string tableEnd();

  // A block of any kind; skipped kinds give nothing.
  std::string blockXML(const DocBlock& block);

  // The pictures written so far, in order.
  const std::vector<DocPic>& pictures() const { return pictures_; }
  // The same, handed over: the list is empty afterwards.
  std::vector<DocPic> takePictures() { return std::move(pictures_); }

 private:
  std::string cellXML(const DocCell* cell, const DocBlock& block, std::int64_t width, bool keep);

  std::vector<DocPic> pictures_;
};

// An upper bound of the XML of a table's grid alone: short rows are filled up
// to the longest one, so a small request can ask for a very large document;
// this lets the writer refuse it before it is built.
std::uint64_t tableGridBound(std::size_t rows, std::size_t columns);

}  // namespace docx
