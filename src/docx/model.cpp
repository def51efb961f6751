// Reads the Word document model from the request's JSON and settles its values.
#include "docx/model.h"

#include <algorithm>
#include <limits>

#include "base/text.h"

namespace docx {
namespace {

using base::json::Value;

// Whole numbers are kept within 32 bits: every range the writer accepts lies
// far inside, and twips and percentages computed from them cannot overflow.
constexpr std::int64_t kWholeLimit = std::numeric_limits<std::int32_t>::max();

// Each reader fills `out` from a present, non-null value and answers false
// when the value has the wrong JSON type.

bool readText(Value v, std::string& out) {
  if (!v.isString()) return false;
  out = v.str();
  return true;
}

bool readBool(Value v, bool& out) {
  if (!v.isBool()) return false;
  out = v.boolean();
  return true;
}

bool readWhole(Value v, std::int64_t& out) {
  if (!v.isNumber()) return false;
  if (auto i = v.integer()) {
    out = std::clamp<std::int64_t>(*i, -kWholeLimit, kWholeLimit);
    return true;
  }
  // Not a 64-bit integer: digits only means it is whole but too large to
  // hold; a fraction or an exponent is not a whole number.
  std::string_view raw = v.raw();
  if (raw.find_first_of(".eE") != std::string_view::npos) return false;
  out = raw.starts_with('-') ? -kWholeLimit : kWholeLimit;
  return true;
}

// A member of an object by the model's key; absent and null read as nothing.
template <class T, class Read>
bool readMember(Value obj, std::string_view key, T& out, Read read) {
  auto v = obj.member(key);
  if (!v || v->isNull()) return true;
  return read(*v, out);
}

// An array whose null elements keep the element's default.
template <class T, class Read>
bool readList(Value v, std::vector<T>& out, Read read) {
  if (!v.isArray()) return false;
  out.clear();
  out.reserve(v.size());
  for (Value item : v.items()) {
    T& element = out.emplace_back();
    if (!item.isNull() && !read(item, element)) return false;
  }
  return true;
}

bool readRun(Value v, DocRun& run) {
  return v.isObject() && readMember(v, "text", run.text, readText) &&
         readMember(v, "img", run.img, readText) && readMember(v, "w", run.w, readWhole) &&
         readMember(v, "h", run.h, readWhole) && readMember(v, "b", run.b, readBool) &&
         readMember(v, "color", run.color, readText) && readMember(v, "size", run.size, readWhole);
}

bool readRuns(Value v, DocRuns& runs) { return readList(v, runs, readRun); }

// Runs of a tree that was not parsed down to them: read again from their text.
bool readRunsText(Value v, DocRuns& runs) {
  auto parsed = base::json::parseFirst(v.raw());
  return parsed && readRuns(parsed->root(), runs);
}

bool readCell(Value v, DocCell& cell) {
  return v.isObject() &&
         readMember(
             v, "paras", cell.paras,
             [](Value list, std::vector<DocRuns>& out) { return readList(list, out, readRuns); }) &&
         readMember(v, "shade", cell.shade, readText);
}

bool readRow(Value v, std::vector<DocCell>& row) { return readList(v, row, readCell); }

// Every member of a block; `shallow` when the tree holds the block's members
// and their items but nothing deeper: the runs are then read from their text
// and the rows are left to the caller.
bool readBlockMembers(Value v, DocBlock& block, bool shallow) {
  auto rows = [](Value list, std::vector<std::vector<DocCell>>& out) {
    return readList(list, out, readRow);
  };
  auto widths = [](Value list, std::vector<std::int64_t>& out) {
    return readList(list, out, readWhole);
  };
  return v.isObject() && readMember(v, "t", block.t, readText) &&
         readMember(v, "runs", block.runs, shallow ? readRunsText : readRuns) &&
         readMember(v, "align", block.align, readText) &&
         (shallow || readMember(v, "rows", block.rows, rows)) &&
         readMember(v, "head", block.head, readBool) &&
         readMember(v, "widths", block.widths, widths) &&
         readMember(v, "height", block.height, readWhole) &&
         readMember(v, "border", block.border, readText) &&
         readMember(v, "space", block.space, readWhole) &&
         readMember(v, "keep", block.keep, readBool) &&
         readMember(v, "center", block.center, readBool);
}

bool readBlock(Value v, DocBlock& block) { return readBlockMembers(v, block, false); }

constexpr std::string_view kShapeError = "the document does not have the model's shape";

}  // namespace

std::expected<Doc, std::string> readDoc(Value value) {
  Doc doc;
  if (value.isNull()) return doc;
  auto blocks = [](Value list, std::vector<DocBlock>& out) {
    return readList(list, out, readBlock);
  };
  if (value.isObject() && readMember(value, "title", doc.title, readText) &&
      readMember(value, "credit", doc.credit, readText) &&
      readMember(value, "blocks", doc.blocks, blocks))
    return doc;
  return std::unexpected(std::string(kShapeError));
}

std::expected<DocStream, std::string> DocStream::open(std::string_view text) {
  DocStream doc;
  if (text.empty()) return doc;
  // The document, its members and the blocks' texts; nothing inside a block.
  auto parsed = base::json::parseFirst(text, 2);
  if (!parsed) return std::unexpected(parsed.error());
  const Value root = parsed->root();
  if (root.isNull()) return doc;
  auto blocks = [](Value list, std::vector<std::string_view>& out) {
    if (!list.isArray()) return false;
    for (Value item : list.items()) {
      if (!item.isNull() && !item.isObject()) return false;
      out.push_back(item.raw());
    }
    return true;
  };
  if (root.isObject() && readMember(root, "title", doc.title_, readText) &&
      readMember(root, "credit", doc.credit_, readText) &&
      readMember(root, "blocks", doc.blocks_, blocks))
    return doc;
  return std::unexpected(std::string(kShapeError));
}

std::expected<LazyBlock, std::string> DocStream::block(std::size_t i) const {
  LazyBlock out;
  // The block's members and their items: each row's text and length.
  auto parsed = base::json::parseFirst(blocks_.at(i), 2);
  if (!parsed) return std::unexpected(parsed.error());
  const Value v = parsed->root();
  if (v.isNull()) return out;
  if (!readBlockMembers(v, out.block, true)) return std::unexpected(std::string(kShapeError));
  if (auto rows = v.member("rows"); rows && !rows->isNull()) {
    if (!rows->isArray()) return std::unexpected(std::string(kShapeError));
    for (Value row : rows->items()) {
      if (!row.isNull() && !row.isArray()) return std::unexpected(std::string(kShapeError));
      out.rows.push_back(row.raw());
      out.columns = std::max(out.columns, row.size());
    }
  }
  return out;
}

std::expected<std::vector<DocCell>, std::string> DocStream::readTableRow(std::string_view text) {
  std::vector<DocCell> row;
  auto parsed = base::json::parseFirst(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->root().isNull() || readRow(parsed->root(), row)) return row;
  return std::unexpected(std::string(kShapeError));
}

BlockKind blockKind(std::string_view t) {
  if (t == "p") return BlockKind::Para;
  if (t == "h1") return BlockKind::Heading1;
  if (t == "h2") return BlockKind::Heading2;
  if (t == "table") return BlockKind::Table;
  if (t == "break") return BlockKind::Break;
  return BlockKind::Skip;
}

bool isColour(std::string_view text) {
  return text.size() == 6 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

int fontSize(std::int64_t size, int defaultSize) {
  return size >= 1 && size <= 96 ? static_cast<int>(size) : defaultSize;
}

PicSize picSize(std::int64_t w, std::int64_t h) {
  int width = w >= 1 && w <= 500 ? static_cast<int>(w) : 80;
  int height = h >= 1 && h <= 700 ? static_cast<int>(h) : width;
  return {width, height};
}

std::optional<Picture> decodePicture(std::string_view img) {
  constexpr std::string_view kPrefix = "data:image/";
  constexpr std::string_view kTail = ";base64,";
  if (!img.starts_with(kPrefix)) return std::nullopt;
  img.remove_prefix(kPrefix.size());
  std::string ext;
  if (img.starts_with("png")) {
    ext = "png";
    img.remove_prefix(3);
  } else if (img.starts_with("jpeg")) {
    ext = "jpg";
    img.remove_prefix(4);
  } else {
    return std::nullopt;
  }
  if (!img.starts_with(kTail)) return std::nullopt;
  img.remove_prefix(kTail.size());
  // The alphabet holds no line break, so a data URL on more than one line
  // fails here as well.
  auto bytes = base::text::decodeBase64(img);
  if (!bytes || bytes->empty()) return std::nullopt;
  return Picture{std::move(ext), std::move(*bytes)};
}

std::int64_t paraSpace(std::int64_t space) { return space > 0 ? space : 6; }

std::size_t columnCount(const DocBlock& table) {
  std::size_t columns = 0;
  for (const auto& row : table.rows) columns = std::max(columns, row.size());
  return columns;
}

std::vector<std::int64_t> columnWidths(const DocBlock& table, std::size_t columns) {
  std::vector<std::int64_t> widths(columns);
  if (columns == 0) return widths;
  const auto share = kTableWidth / static_cast<std::int64_t>(columns);
  for (std::size_t i = 0; i < columns; ++i) {
    bool given = i < table.widths.size() && table.widths[i] > 0;
    widths[i] = given ? table.widths[i] * kTableWidth / 100 : share;
  }
  return widths;
}

}  // namespace docx
