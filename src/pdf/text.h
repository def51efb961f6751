// The drawing of a PDF written smaller: content streams compacted, fonts given byte codes.
#pragma once

#include <map>

#include "pdf/objects.h"

namespace pdf {

// Rewrites every page's and form's content stream through compactContent. Each composite
// font with two-byte codes whose glyphs fit in one byte gets one-byte codes (an encoding
// CMap of its own and its ToUnicode map written for them), wherever every string shown
// in it can be found and read; new objects are numbered from next on. Streams and fonts
// it cannot read with certainty stay as they are; with any doubt about which font a text
// is shown in, no font changes.
void compactText(std::map<int, Object>& objects, int& next);

}  // namespace pdf
