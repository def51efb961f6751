// PDF pages set on the true A4 sheet: the browser's page, A4 rounded to its own grid,
// given A4's exact size, with its drawing moved so that it keeps its place on the sheet.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "pdf/objects.h"

namespace pdf {

// A4 in points: 210 x 297 mm.
inline constexpr double kA4Width = 210 / 25.4 * 72;
inline constexpr double kA4Height = 297 / 25.4 * 72;
// The most a page may differ from A4 on either side and still be taken for the browser's
// rounding of it (Chromium writes A4 as 594.96 x 841.92 points, whole 1/300 inch).
inline constexpr double kA4Slack = 1.5;

// Where every page of the file is A4 as the browser rounds it (a MediaBox of its own
// from the origin, within kA4Slack of A4, and nothing else that places or turns the
// page), each page becomes exactly A4 and its drawing is moved by the difference, so
// that it keeps its distance from the page's top and right edges, where every label is
// measured from; the drawing is moved, never scaled. The move is one small content
// stream (numbered from next on) that each page draws first. Returns nothing when the
// pages were set or were A4 already; otherwise why the pages stay as they are.
std::optional<std::string> setPagesOnA4(std::map<int, Object>& objects, int& next);

}  // namespace pdf
