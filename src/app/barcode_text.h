// The text of the codes' faces in a PDF: the digits their characters draw.
#pragma once

#include "pdf/fonttext.h"

namespace app {

// The faces' fonts by name (every height of bars) and the digit of each of their
// characters, as the pages draw them (made at build time from the pages' own table).
const pdf::FontText& barcodeFontText();

}  // namespace app
