// PDF joining: parts of one document as the browser writes them packed into one file whose
// page tree holds every part's pages in order, the objects the parts share once, strings
// untouched; parts that do not join refused with the reason.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <span>
#include <vector>

#include "pdf/pack.h"
#include "support/pdf_files.h"

namespace pdf {
namespace {

using namespace pdf_files;

// One part as the browser writes it: its Info, catalog and root page node first, then its
// font (a composite font, its descendant, descriptor, program and text map) and a graphic
// state, then each page with the form it draws and its own content stream. Each page's
// form shows the two-byte code <00 mark>, so that a page is known by its mark.
struct Part {
  std::string marks;                        // one page per character
  std::string program = "font program A";   // the font program's data
  bool deep = false;                        // pages two by two under nodes of their own
  std::map<int, std::string> changed = {};  // objects written otherwise: number -> value
};
constexpr int kFirstPage = 10;

std::string file(const Part& part, int stamp) {
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 begincodespacerange\n"
      "<0000> <FFFF>\nendcodespacerange\n1 beginbfrange\n<0041> <005A> <0041>\nendbfrange\n"
      "endcmap\nend\nend\n";
  std::map<int, Obj> o = {
      {1,
       {"<</Producer (Skia/PDF)\n/CreationDate (D:2027010110000" + std::to_string(stamp) +
        "+00'00')>>"}},
      {2,
       {"<</Type /Catalog\n/Pages 3 0 R\n/ViewerPreferences <</Type /ViewerPreferences\n"
        "/DisplayDocTitle true>>>>"}},
      {4,
       {"<</Type /Font\n/Subtype /Type0\n/BaseFont /AAAAAA+Sans\n/Encoding /Identity-H\n"
        "/DescendantFonts [5 0 R]\n/ToUnicode 8 0 R>>"}},
      {5,
       {"<</Type /Font\n/Subtype /CIDFontType2\n/BaseFont /AAAAAA+Sans\n/CIDSystemInfo "
        "<</Registry (Adobe)\n/Ordering (Identity)\n/Supplement 0>>\n/FontDescriptor 6 0 R\n"
        "/W [65 [500]]>>"}},
      {6, {"<</Type /FontDescriptor\n/FontName /AAAAAA+Sans\n/Flags 4\n/FontFile2 7 0 R>>"}},
      {7, streamObj("/Length1 " + std::to_string(part.program.size()) + "\n", part.program)},
      {8, streamObj("", cmap)},
      {9, {"<</Type /ExtGState\n/ca 1>>"}},
  };
  std::vector<int> pages, nodes;
  for (size_t i = 0; i < part.marks.size(); ++i) {
    const int page = kFirstPage + 3 * static_cast<int>(i), form = page + 1, content = page + 2;
    const int parent =
        part.deep ? kFirstPage + 3 * static_cast<int>(part.marks.size()) + static_cast<int>(i / 2)
                  : 3;
    const std::string x = "/X" + std::to_string(form);
    o[page] = {"<</Type /Page\n/Parent " + ref(parent) + "\n/MediaBox [0 0 594.95996 841.91998]" +
               "\n/Resources <</ExtGState <</G9 9 0 R>>\n/XObject <<" + x + " " + ref(form) +
               ">>>>\n/Contents " + ref(content) + ">>"};
    char code[8];
    snprintf(code, sizeof code, "%04X", static_cast<unsigned char>(part.marks[i]));
    o[form] = streamObj(
        "/Type /XObject\n/Subtype /Form\n/Resources <</Font <</F1 4 0 R>>\n/ExtGState <</G9 9 0 "
        "R>>>>\n/BBox [0 0 595 842]\n/Group <</Type /Group\n/S /Transparency>>\n",
        "/G9 gs BT /F1 12 Tf 1 0 0 -1 10 20 Tm <" + std::string(code) + "> Tj ET\n");
    o[content] = streamObj("", "q 1 0 0 -1 0 842 cm " + x + " Do Q\n");
    pages.push_back(page);
    if (part.deep && i % 2 == 0) nodes.push_back(parent);
  }
  auto kids = [](const std::vector<int>& list) {
    std::string out;
    for (int k : list) {
      if (!out.empty()) out.push_back(' ');
      out.append(ref(k));
    }
    return "[" + out + "]";
  };
  for (size_t k = 0; k < nodes.size(); ++k) {
    const std::vector<int> two(pages.begin() + 2 * k,
                               pages.begin() + std::min(pages.size(), 2 * k + 2));
    o[nodes[k]] = {"<</Type /Pages\n/Count " + std::to_string(two.size()) + "\n/Kids " + kids(two) +
                   "\n/Parent 3 0 R>>"};
  }
  o[3] = {"<</Type /Pages\n/Count " + std::to_string(pages.size()) + "\n/Kids " +
          kids(part.deep ? nodes : pages) + ">>"};
  for (const auto& [n, v] : part.changed) o[n].value = v;
  const int size = o.rbegin()->first + 1;
  return build(o, "<</Size " + std::to_string(size) + "\n/Root 2 0 R\n/Info 1 0 R>>");
}

std::vector<std::string> files(const std::vector<Part>& parts) {
  std::vector<std::string> out;
  for (size_t k = 0; k < parts.size(); ++k) out.push_back(file(parts[k], static_cast<int>(k)));
  return out;
}

std::expected<std::string, std::string> packed(const std::vector<std::string>& pdfs,
                                               const Progress& progress = nullptr) {
  const std::vector<std::string_view> views(pdfs.begin(), pdfs.end());
  return pack(std::span<const std::string_view>(views), nullptr, progress);
}

int referenceIn(const std::string& value, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(value, m, std::regex("/" + key + " (\\d+) 0 R"))) return 0;
  return std::stoi(m[1]);
}
std::vector<int> kidsOf(const std::string& value) {
  std::smatch m;
  std::vector<int> out;
  if (!std::regex_search(value, m, std::regex("/Kids\\[([^\\]]*)\\]"))) return out;
  const std::string list = m[1];
  const std::regex r("(\\d+) 0 R");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), r); it != std::sregex_iterator();
       ++it)
    out.push_back(std::stoi((*it)[1]));
  return out;
}

// A packed file's page tree walked from its catalog: each page's mark in order, checking
// on the way that every node is reached once, names its parent and counts its pages.
struct Walk {
  std::string marks;
  std::map<int, Read> objects;
  int root = 0;
};
Walk walk(const std::string& pdf) {
  Walk w;
  std::string trailer;
  w.objects = readBack(pdf, &trailer);
  w.root = referenceIn(w.objects.at(referenceIn(trailer, "Root")).value, "Pages");
  std::set<int> seen;
  // The pages below a node; each page's mark is in the data of the streams it draws.
  std::function<int(int, int)> visit = [&](int n, int parent) {
    EXPECT_TRUE(seen.insert(n).second) << "node " << n << " reached twice";
    const std::string& v = w.objects.at(n).value;
    EXPECT_EQ(referenceIn(v, "Parent"), parent) << v;
    if (v.find("/Type/Page/") != std::string::npos) {
      // What the page draws: the streams its resources and contents name.
      std::string drawn;
      const std::string what = v.substr(v.find("/Resources"));
      const std::regex r("(\\d+) 0 R");
      for (auto it = std::sregex_iterator(what.begin(), what.end(), r);
           it != std::sregex_iterator(); ++it) {
        const int k = std::stoi((*it)[1]);
        drawn += w.objects.at(k).data;
      }
      const size_t at = drawn.find(std::string("(\0", 2));
      EXPECT_NE(at, std::string::npos) << "page " << n << " shows no mark";
      if (at != std::string::npos) w.marks += drawn[at + 2];
      return 1;
    }
    int pages = 0;
    for (int k : kidsOf(v)) pages += visit(k, n);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(v, m, std::regex("/Count (\\d+)")) && std::stoi(m[1]) == pages)
        << v;
    return pages;
  };
  visit(w.root, 0);
  return w;
}

// How many streams of the file hold the data.
int streamsHolding(const Walk& w, const std::string& data) {
  int n = 0;
  for (const auto& [num, o] : w.objects) n += o.data == data;
  return n;
}

TEST(PdfJoin, ThePartsPagesInOrderUnderTheFirstPartsRootWithWhatTheyShareOnce) {
  struct Case {
    std::string what;
    std::vector<Part> parts;
    int programs;  // the font programs written
  };
  const std::vector<Case> cases = {
      {"two parts", {{"AB"}, {"C"}}, 1},
      {"three parts", {{"A"}, {"BC"}, {"D"}}, 1},
      {"page trees of several levels",
       {{"ABC", "font program A", true}, {"DEFGH", "font program A", true}},
       1},
      {"a deep tree after a flat one", {{"AB"}, {"CDE", "font program A", true}}, 1},
      {"a later part's font of its own", {{"AB"}, {"C", "font program B"}}, 2},
  };
  for (const auto& c : cases) {
    auto out = packed(files(c.parts));
    ASSERT_TRUE(out) << c.what << ": " << out.error();
    const Walk w = walk(*out);
    std::string marks;
    for (const auto& p : c.parts) marks += p.marks;
    EXPECT_EQ(w.marks, marks) << c.what;
    EXPECT_EQ(streamsHolding(w, "font program A") + streamsHolding(w, "font program B"), c.programs)
        << c.what;
    // A font program written once takes its descriptor, descendant and font with it; the
    // graphic state that every page and form names is written once; and the first part's
    // catalog and Info are the file's, no other.
    int fonts = 0, catalogs = 0, infos = 0, states = 0;
    for (const auto& [num, o] : w.objects) {
      states += o.value == "<</Type/ExtGState/ca 1>>";
      fonts += o.value.find("/Subtype/Type0") != std::string::npos;
      catalogs += o.value.find("/Type/Catalog") != std::string::npos;
      infos += o.value.find("/CreationDate") != std::string::npos;
    }
    EXPECT_EQ(fonts, c.programs) << c.what;
    EXPECT_EQ(states, 1) << c.what;
    EXPECT_EQ(catalogs, 1) << c.what;
    EXPECT_EQ(infos, 1) << c.what;
    EXPECT_EQ(w.objects.at(1).value.find("(D:20270101100000+00'00')") != std::string::npos, true)
        << c.what << ": " << w.objects.at(1).value;
    EXPECT_EQ(w.root, 3) << c.what;
  }
}

TEST(PdfJoin, LeavesStringsThatReadLikeReferencesAsTheyAre) {
  // The later part's page carries strings that read like references to its own objects,
  // beside real ones.
  Part later{"B"};
  later.changed[kFirstPage] =
      "<</Type /Page\n/Parent 3 0 R\n/Label (5 0 R and \\(12 0 R\\) [11 0 R])\n/Hex <31322030 "
      "2052>\n"
      "/Resources <</XObject <</X11 11 0 R>>>>\n/Contents 12 0 R>>";
  auto out = packed(files({{"A"}, later}));
  ASSERT_TRUE(out) << out.error();
  const Walk w = walk(*out);
  EXPECT_EQ(w.marks, "AB");
  int labelled = 0;
  for (const auto& [num, o] : w.objects) {
    if (o.value.find("/Label") == std::string::npos) continue;
    ++labelled;
    EXPECT_NE(o.value.find("/Label(5 0 R and \\(12 0 R\\) [11 0 R])/Hex<31322030 2052>"),
              std::string::npos)
        << o.value;
    EXPECT_EQ(referenceIn(o.value, "Parent"), 3) << o.value;
  }
  EXPECT_EQ(labelled, 1);
}

TEST(PdfJoin, PagesAlikeInTwoPartsStayTwoPagesEachDrawingItsOwn) {
  // The same part twice: every page, form and content stream alike after numbering but
  // for the page's place in the tree. Each page still draws its form's content itself, as
  // in a file of its own (a form two pages shared would stay a form).
  auto out = packed(files({{"AB"}, {"AB"}}));
  ASSERT_TRUE(out) << out.error();
  const Walk w = walk(*out);
  EXPECT_EQ(w.marks, "ABAB");
  EXPECT_EQ(streamsHolding(w, "font program A"), 1);
  int drawnInPage = 0;
  for (const auto& [num, o] : w.objects)
    drawnInPage += std::regex_search(o.value, std::regex("/Type/Page/.*/Contents\\[\\d+ 0 R \\d+ "
                                                         "0 R \\d+ 0 R\\]"));
  EXPECT_EQ(drawnInPage, 4);
}

TEST(PdfJoin, CountsTheProgressOfAllPartsPagesAndPacksOnePartAsItsFileAlone) {
  const auto pdfs = files({{"AB"}, {"CDE"}});
  int total = 0, last = -1;
  auto out = packed(pdfs, [&](int done, int all) {
    total = all;
    last = done;
    return true;
  });
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(total, 5);
  EXPECT_EQ(last, 5);
  auto stopped = packed(pdfs, [](int done, int) { return done < 1; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), kStopped);
  const auto one = files({{"AB"}});
  EXPECT_EQ(packed(one), pack(one[0]));
  ASSERT_FALSE(packed({}));
}

TEST(PdfJoin, RefusesPartsThatDoNotJoinWithTheReason) {
  auto with = [](std::string marks, std::map<int, std::string> changed) {
    Part p{std::move(marks)};
    p.changed = std::move(changed);
    return p;
  };
  const std::string page10 =
      "<</Type /Page\n/Parent 3 0 R\n/Resources <</XObject <</X11 11 0 R>>>>\n/Contents 12 0 R>>";
  struct Case {
    std::string what, reason;
    std::vector<std::string> pdfs;
  };
  const std::vector<Case> cases = {
      {"a later part not a PDF", "part 2: not a PDF", {file({"A"}, 0), "hello"}},
      {"a catalog without pages", "part 2: no root page node",
       files({{"A"}, with("B", {{2, "<</Type /Catalog>>"}})})},
      {"a catalog naming a page for its tree", "part 2: no root page node",
       files({{"A"}, with("B", {{2, "<</Type /Catalog\n/Pages 10 0 R>>"}})})},
      {"a root node with a parent", "part 1: no root page node",
       files(
           {with("A", {{3, "<</Type /Pages\n/Count 1\n/Kids [10 0 R]\n/Parent 2 0 R>>"}}), {"B"}})},
      {"a page in the tree twice", "part 2: a page tree that is not a tree",
       files({{"A"}, with("B", {{3, "<</Type /Pages\n/Count 2\n/Kids [10 0 R 10 0 R]>>"}})})},
      {"a node that holds its own root", "part 2: a page tree that is not a tree",
       files({{"A"}, with("BC", {{3, "<</Type /Pages\n/Count 2\n/Kids [3 0 R]>>"}})})},
      {"a page whose parent is another", "part 2: a page tree node whose parent is another",
       files({{"A"}, with("B", {{10, std::regex_replace(page10, std::regex("3 0 R"), "9 0 R")}})})},
      {"a count that is not its pages", "part 2: a page count that is not its pages",
       files({{"A"}, with("B", {{3, "<</Type /Pages\n/Count 2\n/Kids [10 0 R]>>"}})})},
      {"a kid that is no page", "part 1: a page tree node that is neither pages nor a page",
       files({with("A", {{3, "<</Type /Pages\n/Count 1\n/Kids [9 0 R]>>"},
                         {9, "<</Type /Annot\n/Parent 3 0 R>>"}}),
              {"B"}})},
      {"a reference past the part's objects", "part 1: a reference past its objects",
       files({with("A", {{9, "<</Type /ExtGState\n/SMask 99 0 R>>"}}), {"B"}})},
      {"a catalog that says more", "part 2: a catalog unlike the first part's",
       files({{"A"},
              with("B", {{2,
                          "<</Type /Catalog\n/Pages 3 0 R\n/Outlines 9 0 R\n"
                          "/ViewerPreferences <</Type /ViewerPreferences\n"
                          "/DisplayDocTitle true>>>>"}})})},
      {"a root node whose pages inherit a box", "part 2: a root page node unlike the first part's",
       files({{"A"},
              with("B", {{3,
                          "<</Type /Pages\n/Count 1\n/Kids [10 0 R]\n"
                          "/MediaBox [0 0 612 792]>>"}})})},
  };
  for (const auto& c : cases) {
    auto out = packed(c.pdfs);
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error(), c.reason) << c.what;
  }
}

}  // namespace
}  // namespace pdf
