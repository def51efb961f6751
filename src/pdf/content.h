// PDF content streams: the operations of a page's drawing, read and written again smaller.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pdf {

// The text a string shown in the font of the given resource name (without its slash)
// is written with: new bytes, or the same bytes.
using Recode = std::function<std::string(std::string_view font, std::string bytes)>;
// What is called with each string a stream shows: the resource name of its font ("" when
// the stream shows text before it names a font) and the string's bytes.
using Shown = std::function<void(std::string_view font, std::string_view bytes)>;

// Calls shown for every string the content shows, in order. False for content this
// reader does not take apart (inline pictures, text that is not PDF syntax).
bool eachShownString(std::string_view content, const Shown& shown);

// The content drawing the same, written smaller: a text object that ends only for colours
// to change before the next one begins, which places its text anew, runs on; a text
// position in the same frame as the line before moves from that line (Td) instead of
// being given whole; stroke colours go where nothing is stroked; shown strings are
// re-encoded through recode and written as literal strings.
// Nothing for content eachShownString does not take apart. Text objects stay apart where
// runOn is false: glyphs that clip (text modes 4 to 7) clip at the end of each object.
std::optional<std::string> compactContent(std::string_view content, const Recode& recode,
                                          bool runOn = true);

// Whether the content may set a text mode (the word Tr stands in it).
bool mayChangeTextMode(std::string_view content);

}  // namespace pdf
