// PDF pages drawn without the one form the browser wraps each page's drawing in, or
// sharing one content stream that draws it.
#pragma once

#include <map>

#include "pdf/objects.h"

namespace pdf {

// A page whose content draws one form of its own (as the browser writes every page), where
// drawing that form's content straight onto the page paints the same, draws it itself:
// its contents become three streams, the part before the form, the form's own content
// and the part after it; pages alike share the first and the last, and resources alike
// one resources object (numbered from next on). The form object goes.
void drawFormsInPages(std::map<int, Object>& objects, int& next);

// Pages that each draw one form through a content stream of their own, alike but for the
// form's name (as the browser writes every page it cannot draw itself), share one content
// stream: each page's resources name its form "Xp", the first page's stream says so, the
// others are dropped.
void sharePageContents(std::map<int, Object>& objects);

}  // namespace pdf
