// PDF packing: the browser's PDF rewritten smaller, with the same objects and drawing.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "pdf/fonttext.h"

namespace pdf {

// Rewrites a PDF as headless Chromium writes it (numbered objects one after another, a
// plain cross-reference table) into an equivalent, smaller file: its deflated streams
// compressed again at zlib's highest level, the resources and group of each form drawn
// once per page written once as shared objects, the objects without a stream packed into
// compressed object streams, and a compressed cross-reference stream (PDF 1.5); pages whose
// content streams differ only in the name of the one form they draw share one. Pages,
// drawing operators, fonts and texts stay as they were, but for the browser's A4 pages,
// which become exactly A4 with their drawing moved to keep its place on the sheet
// (setPagesOnA4); where the pages cannot be set so, *unmoved (when given) says why. Returns
// why not for a file it does not take apart with certainty (encrypted, updated, already
// packed, or damaged); the caller then keeps the file as it is.
//
// fontText (when given) names fonts whose text is written anew from its table (see
// retextFonts); *retexted (when given) hears how many were and how many were left as the
// browser wrote them.
//
// progress (when given) hears now and then how far the packing has come, in pages of the
// file: the pages done and the pages in all; when it returns false the packing stops and
// fails with kStopped.
using Progress = std::function<bool(int done, int total)>;
inline constexpr std::string_view kStopped = "stopped";
std::expected<std::string, std::string> pack(std::string_view pdf, std::string* unmoved = nullptr,
                                             const Progress& progress = nullptr,
                                             const FontText* fontText = nullptr,
                                             Retexted* retexted = nullptr);

// The same for a document the browser wrote in consecutive parts, each a file of its own
// (see join): one packed file whose pages are the parts' pages in order, the objects the
// parts share written once, with the first part's catalog, Info and ID; progress counts
// the pages of all parts. Why not (naming the part) where a part is not taken apart with
// certainty or the parts do not join; never a file of some of them. One part packs as
// that file alone.
std::expected<std::string, std::string> pack(std::span<const std::string_view> pdfs,
                                             std::string* unmoved = nullptr,
                                             const Progress& progress = nullptr,
                                             const FontText* fontText = nullptr,
                                             Retexted* retexted = nullptr);

}  // namespace pdf
