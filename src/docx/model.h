// The Word document model as /api/docx receives it, read from JSON, and the
// rules that settle its values (pictures, colours, sizes, widths, kinds).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace docx {

// Whole numbers keep what was sent; a number too large for 64 bits becomes the
// nearest 64-bit value, which lies outside every range the writer accepts.
struct DocRun {
  std::string text;
  std::string img;  // a data URL; not empty means the run is a picture
  std::int64_t w = 0;
  std::int64_t h = 0;
  bool b = false;
  std::string color;
  std::int64_t size = 0;
};

using DocRuns = std::vector<DocRun>;

struct DocCell {
  std::vector<DocRuns> paras;
  std::string shade;
};

struct DocBlock {
  std::string t;
  DocRuns runs;
  std::string align;
  std::vector<std::vector<DocCell>> rows;
  bool head = false;
  std::vector<std::int64_t> widths;
  std::int64_t height = 0;
  std::string border;
  std::int64_t space = 0;
  bool keep = false;
  bool center = false;
};

struct Doc {
  std::string title;
  std::string credit;
  std::vector<DocBlock> blocks;
};

// Reads a Doc from a JSON value: null (or an absent "doc") is the empty
// document. Unknown keys are ignored, null members keep their defaults, and a
// member of the wrong JSON type anywhere makes the whole value invalid.
// Never recurses deeper than the model itself, whatever the input's nesting.
std::expected<Doc, std::string> readDoc(base::json::Value value);

// A block read from its JSON text with its table rows left in theirs: a table
// of a large request is written a row at a time, never held whole.
struct LazyBlock {
  DocBlock block;                      // every member but "rows"
  std::vector<std::string_view> rows;  // the JSON text of each row
  std::size_t columns = 0;             // the length of the longest row
};

// A document read from the request's text a piece at a time: the title and
// the credit at once, each block when asked for, each table row by readTableRow.
// The same rules as readDoc; a member of the wrong type is found when its
// block or row is read. Refers into the text, which must outlive it.
class DocStream {
 public:
  // `text`: the JSON text of the document (a valid JSON value); empty or
  // null is the empty document.
  static std::expected<DocStream, std::string> open(std::string_view text);

  const std::string& title() const { return title_; }
  const std::string& credit() const { return credit_; }
  std::size_t blockCount() const { return blocks_.size(); }
  std::expected<LazyBlock, std::string> block(std::size_t i) const;
  // One row of a table from its JSON text.
  static std::expected<std::vector<DocCell>, std::string> readTableRow(std::string_view text);

 private:
  std::string title_;
  std::string credit_;
  std::vector<std::string_view> blocks_;
};

// --- Settling the values (shared by the body writer and its tests) ---

enum class BlockKind { Skip, Para, Heading1, Heading2, Table, Break };
// "p", "h1", "h2", "table" or "break", exactly; anything else is skipped.
BlockKind blockKind(std::string_view t);

// Six hexadecimal digits, either case, nothing else.
bool isColour(std::string_view text);

// The run's font size in points when it lies in 1 to 96, else the place's default.
int fontSize(std::int64_t size, int defaultSize);

struct PicSize {
  int width;   // points, 1 to 500
  int height;  // points, 1 to 700
};
// Width 1 to 500 or 80; height 1 to 700 or the width just settled.
PicSize picSize(std::int64_t w, std::int64_t h);

struct Picture {
  std::string ext;    // "png" or "jpg"
  std::string bytes;  // the decoded file, not checked further
};
// A data URL of a png or jpeg picture in standard Base64 (with its padding),
// on one line, that decodes to at least one byte; nullopt otherwise.
std::optional<Picture> decodePicture(std::string_view img);

// A "p" block's space after in points: "space" when positive, else 6. A
// negative space is treated like zero, since the file format allows no
// negative spacing.
std::int64_t paraSpace(std::int64_t space);

// Width of the table in twips; every column width is a share of it.
inline constexpr std::int64_t kTableWidth = 10200;

// The number of columns: the length of the longest row.
std::size_t columnCount(const DocBlock& table);
// Twips per column: a positive percentage entry of "widths" scaled to the
// table's width, else an equal share; the remainder is dropped either way.
std::vector<std::int64_t> columnWidths(const DocBlock& table, std::size_t columns);

}  // namespace docx
