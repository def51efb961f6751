// The Word package: the body, the fixed parts and the pictures packed as one
// .docx file in memory.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "docx/body.h"
#include "docx/model.h"

namespace docx {

// Why a package was not made: the document turned out not to have the
// model's shape (found as it was read), or the package could not be built.
struct BuildError {
  enum Kind { BadInput, Failed } kind;
  std::string why;
};

// The bytes of a complete .docx file. `creator` is the core properties'
// dc:creator. Each call has its own body writer and pictures, so several
// documents may be assembled at once.
std::expected<std::string, BuildError> makeDocx(std::string_view title, std::string_view credit,
                                                const std::vector<DocBlock>& blocks,
                                                std::string_view creator);

// The same from a document read as it is written: the body's XML goes into
// its Deflate stream a piece at a time, so what is held at once is the
// request, one table row and the compressed parts.
std::expected<std::string, BuildError> makeDocx(const DocStream& doc, std::string_view creator);

// The main document's relationship lines for a picture list, one per line.
std::string picRels(const std::vector<DocPic>& pictures);

// A moment in UTC as the core properties write it: 2024-05-01T08:30:00Z.
std::string w3cdtf(std::chrono::system_clock::time_point when);

}  // namespace docx
