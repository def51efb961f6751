// PDF joining: consecutive parts of one document, each as the browser wrote it, made one.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "pdf/parse.h"

namespace pdf {

// The parts' objects as one file's, whose pages are the parts' pages in order: the first
// part's objects keep their numbers, each later part's are numbered after the earlier
// ones'; the later parts' root page nodes give their kids to the first part's, and their
// catalogs, root page nodes and Info go. An object of a later part that is, after the
// numbering, the same text and the same stream data as one of an earlier part (a font
// and its program, a picture, a graphic state) is written once, for as long as more come
// to be alike; page tree nodes, catalogs and what a page names itself stay apart. What
// neither the first part's catalog nor its Info reaches goes; the trailer is the first
// part's. Why not where the parts do not join with certainty: a part without a root page
// node, a page tree that is not a tree, catalogs or root page nodes that say different
// things, a reference past a part's objects.
std::expected<Parsed, std::string> join(std::vector<Parsed> parts);

}  // namespace pdf
