// PDF joining: consecutive parts of one document, each as the browser wrote it, made one.
#include "pdf/join.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace pdf {

namespace {

using Fail = std::unexpected<std::string>;

// The object number a reference's first token gives: digits, maybe after a plus sign
// (readers take "+5 0 R" for object 5 too); a minus sign gives a negative number, which
// names no object.
std::optional<long long> referenceNumber(std::string_view v, const Token& t) {
  if (t.kind != Token::kWord) return std::nullopt;
  std::string_view text = spanOf(v, t.begin, t.end);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+')) return std::nullopt;
  return integer(text);
}

// Calls use(n, begin, end) for each reference "n g R" in a value's text, [begin, end) the
// span of n; strings and names are never looked into. False where the text is not whole
// PDF syntax, or use returned false.
bool eachReference(std::string_view v,
                   const std::function<bool(long long n, size_t begin, size_t end)>& use) {
  Lexer lex(v, 0);
  Token a{Token::kEnd, 0, 0}, b = a;
  for (Token t = lex.next();; t = lex.next()) {
    if (t.kind == Token::kEnd) return t.begin == v.size();
    if (t.kind == Token::kWord && spanOf(v, t.begin, t.end) == "R") {
      auto n = referenceNumber(v, a);
      auto g = referenceNumber(v, b);
      if (n && g && *g >= 0 && !use(*n, a.begin, a.end)) return false;
    }
    a = b;
    b = t;
  }
}

// The value's text with each reference's number n written as to(n); nothing where the
// text is not whole PDF syntax or to gives nothing.
std::optional<std::string> renumbered(std::string_view v,
                                      const std::function<std::optional<int>(long long)>& to) {
  // Most values of a browser's file (a stream's length and filter) refer to nothing.
  if (v.find('R') == std::string_view::npos) return std::string(v);
  std::string out;
  size_t at = 0;
  const bool whole = eachReference(v, [&](long long n, size_t begin, size_t end) {
    auto m = to(n);
    if (!m) return false;
    out.append(v.substr(at, begin - at));
    out += std::to_string(*m);
    at = end;
    return true;
  });
  if (!whole) return std::nullopt;
  out.append(v.substr(at));
  return out;
}

// The objects that the array text "[a 0 R b 0 R ...]" refers to, in order; nothing for
// any other text.
std::optional<std::vector<int>> referenceList(std::string_view array) {
  Lexer lex(array, 0);
  if (lex.next().kind != Token::kArrayOpen) return std::nullopt;
  std::vector<int> out;
  for (;;) {
    Token t = lex.next();
    if (t.kind == Token::kArrayClose)
      return lex.next().kind == Token::kEnd ? std::optional(out) : std::nullopt;
    auto end = valueEnd(array, lex, t);
    auto n = end ? referenceOf(spanOf(array, t.begin, *end)) : std::nullopt;
    if (!n) return std::nullopt;
    out.push_back(*n);
  }
}

std::string referenceArray(const std::vector<int>& kids) {
  std::string out = "[";
  for (int k : kids) {
    if (out.size() > 1) out.push_back(' ');
    out.append(ref(k));
  }
  out.push_back(']');
  return out;
}

// A dictionary object's entries and their values' texts; nothing for a stream or any
// other value.
struct Dict {
  const std::string* text = nullptr;
  std::vector<Entry> entries;
  std::string_view operator[](std::string_view key) const {
    const Entry* e = find(entries, key);
    return e ? valueOf(*text, *e) : std::string_view();
  }
};
std::optional<Dict> dictAt(const std::map<int, Object>& objects, int n) {
  auto it = objects.find(n);
  if (it == objects.end() || it->second.data) return std::nullopt;
  auto entries = entriesOf(it->second.value);
  if (!entries) return std::nullopt;
  return Dict{&it->second.value, std::move(*entries)};
}

// One part's page tree: its root node, the root's kids and the pages in all.
struct Tree {
  int catalog = 0, root = 0;
  std::vector<int> kids;
  long long pages = 0;
};

// The page tree the trailer's catalog names, checked to be a tree as the browser writes
// it: nodes of type /Pages and /Page, each reached once, each kid's /Parent its node, each
// node's /Count the pages below it.
std::expected<Tree, std::string> pageTree(const std::map<int, Object>& objects,
                                          const Parsed& part) {
  Tree tree;
  const Entry* rootEntry = find(part.trailer, "Root");
  auto catalogNum = rootEntry ? referenceOf(valueOf(part.trailerText, *rootEntry)) : std::nullopt;
  auto catalog = catalogNum ? dictAt(objects, *catalogNum) : std::nullopt;
  auto rootNum =
      catalog && (*catalog)["Type"] == "/Catalog" ? referenceOf((*catalog)["Pages"]) : std::nullopt;
  auto root = rootNum ? dictAt(objects, *rootNum) : std::nullopt;
  if (!root || (*root)["Type"] != "/Pages" || find(root->entries, "Parent"))
    return Fail("no root page node");
  tree.catalog = *catalogNum;
  tree.root = *rootNum;
  // Nodes in the order they are reached, each with its parent; then the pages below each
  // node summed from the last reached (the deepest) up.
  std::vector<std::pair<int, int>> order{{*rootNum, 0}};
  std::set<int> seen{*rootNum};
  std::map<int, long long> below, claimed;
  for (size_t i = 0; i < order.size(); ++i) {
    const auto [n, parent] = order[i];
    auto node = dictAt(objects, n);
    if (!node) return Fail("a page tree node that is not a dictionary");
    if (parent && referenceOf((*node)["Parent"]) != parent)
      return Fail("a page tree node whose parent is another");
    const std::string_view type = (*node)["Type"];
    if (type == "/Page") {
      below[n] = 1;
      continue;
    }
    auto kids = type == "/Pages" ? referenceList((*node)["Kids"]) : std::nullopt;
    auto count = integer((*node)["Count"]);
    if (!kids || !count) return Fail("a page tree node that is neither pages nor a page");
    if (n == *rootNum) tree.kids = *kids;
    claimed[n] = *count;
    below[n] = 0;
    for (int k : *kids) {
      if (!seen.insert(k).second) return Fail("a page tree that is not a tree");
      order.emplace_back(k, n);
    }
  }
  for (size_t i = order.size(); i-- > 1;) below[order[i].second] += below[order[i].first];
  for (const auto& [n, count] : claimed)
    if (below[n] != count) return Fail("a page count that is not its pages");
  tree.pages = below[*rootNum];
  return tree;
}

// A dictionary's entries but the given keys, as key and text, in key order: what two
// catalogs or root page nodes say beside their own pages.
std::vector<std::pair<std::string, std::string>> otherEntries(
    const Dict& d, std::initializer_list<std::string_view> skip) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : d.entries)
    if (std::find(skip.begin(), skip.end(), e.key) == skip.end())
      out.emplace_back(e.key, std::string(valueOf(*d.text, e)));
  std::sort(out.begin(), out.end());
  return out;
}

// The objects no merging may touch: page tree nodes and catalogs, which stand in one place
// of the tree each, and what a page names itself (its content, its own form), which the
// packer rewrites page by page as it would in the one file the browser writes. The rest of
// a page's resources written in place (its graphic states, fonts) merges like any object.
std::set<int> ownObjects(const std::map<int, Object>& objects) {
  std::set<int> own;
  const auto mark = [&](std::string_view value) {
    eachReference(value, [&](long long n, size_t, size_t) {
      own.insert(static_cast<int>(n));
      return true;
    });
  };
  for (const auto& [num, o] : objects) {
    if (o.data) continue;
    auto entries = entriesOf(o.value);
    const Entry* type = entries ? find(*entries, "Type") : nullptr;
    const std::string_view kind = type ? valueOf(o.value, *type) : std::string_view();
    if (kind != "/Page" && kind != "/Pages" && kind != "/Catalog") continue;
    own.insert(num);
    if (kind != "/Page") continue;
    for (const auto& e : *entries) {
      if (e.key == "Parent") continue;
      const std::string_view value = valueOf(o.value, e);
      auto resources =
          e.key == "Resources" && value.starts_with("<<") ? entriesOf(value) : std::nullopt;
      if (!resources) {
        mark(value);
        continue;
      }
      if (const Entry* forms = find(*resources, "XObject")) mark(valueOf(value, *forms));
    }
  }
  return own;
}

// An object's text and stream data, the same for two objects that are alike.
struct Likeness {
  std::string_view value;
  const std::string* data;
  bool operator==(const Likeness& o) const {
    return value == o.value && (data ? o.data && *data == *o.data : !o.data);
  }
};
struct LikenessHash {
  size_t operator()(const Likeness& l) const {
    const size_t h = std::hash<std::string_view>()(l.value);
    return l.data ? h ^ (std::hash<std::string_view>()(*l.data) * 31 + 1) : h;
  }
};

// Each object of a later part that is alike to one of an earlier part goes, and references
// to it go to that one; again, until no more are alike (a font program gone makes its
// descriptor alike, and that its font). partOf gives an object's part.
bool mergeAlike(std::map<int, Object>& objects, const std::set<int>& own,
                const std::function<size_t(int)>& partOf) {
  for (;;) {
    std::unordered_map<Likeness, int, LikenessHash> first;
    std::map<int, int> gone;  // an object -> the one alike that stays
    for (const auto& [num, o] : objects) {
      if (own.contains(num)) continue;
      auto [it, added] = first.emplace(Likeness{o.value, o.data ? &*o.data : nullptr}, num);
      if (!added && partOf(it->second) < partOf(num)) gone.emplace(num, it->second);
    }
    if (gone.empty()) return true;
    for (const auto& [num, to] : gone) objects.erase(num);
    for (auto& [num, o] : objects) {
      auto v = renumbered(o.value, [&](long long n) -> std::optional<int> {
        auto g = gone.find(static_cast<int>(n));
        return g == gone.end() ? static_cast<int>(n) : g->second;
      });
      if (!v) return false;
      o.value = std::move(*v);
    }
  }
}

// The objects reachable from the trailer's text: all others go.
void dropUnreached(std::map<int, Object>& objects, std::string_view trailer) {
  std::set<int> reached;
  std::vector<int> todo;
  auto reach = [&](long long n, size_t, size_t) {
    if (n >= 0 && n < kMostObjects && reached.insert(static_cast<int>(n)).second)
      todo.push_back(static_cast<int>(n));
    return true;
  };
  eachReference(trailer, reach);
  while (!todo.empty()) {
    const int n = todo.back();
    todo.pop_back();
    if (auto it = objects.find(n); it != objects.end()) eachReference(it->second.value, reach);
  }
  std::erase_if(objects, [&](const auto& o) { return !reached.contains(o.first); });
}

std::string partFail(size_t part, const std::string& why) {
  return "part " + std::to_string(part + 1) + ": " + why;
}

}  // namespace

std::expected<Parsed, std::string> join(std::vector<Parsed> parts) {
  if (parts.empty()) return Fail("no parts");
  Parsed out;
  out.header = parts[0].header;
  std::vector<int> from;  // the first number of each part
  std::vector<Tree> trees;
  for (size_t k = 0; k < parts.size(); ++k) {
    Parsed& part = parts[k];
    const int offset = out.size;
    if (part.size > kMostObjects - offset) return Fail("too many objects");
    from.push_back(offset);
    // Every part's objects lie below its own size, so that each part keeps a range of
    // numbers of its own.
    auto to = [&](long long n) -> std::optional<int> {
      if (n < 0 || n >= part.size) return std::nullopt;
      return static_cast<int>(n) + offset;
    };
    while (!part.objects.empty()) {
      auto node = part.objects.extract(part.objects.begin());
      auto v = renumbered(node.mapped().value, to);
      if (!v) return Fail(partFail(k, "a reference past its objects"));
      node.mapped().value = std::move(*v);
      node.key() += offset;
      out.objects.insert(std::move(node));
    }
    auto trailer = renumbered(part.trailerText, to);
    auto entries = trailer ? entriesOf(*trailer) : std::nullopt;
    if (!entries) return Fail(partFail(k, "a reference past its objects"));
    part.trailerText = std::move(*trailer);
    part.trailer = std::move(*entries);
    auto tree = pageTree(out.objects, part);
    if (!tree) return Fail(partFail(k, tree.error()));
    trees.push_back(std::move(*tree));
    out.size = offset + part.size;
    // A later minor version stays.
    out.header[7] = std::max(out.header[7], part.header[7]);
  }
  out.trailerText = parts[0].trailerText;
  out.trailer = parts[0].trailer;
  auto partOf = [&](int n) {
    return static_cast<size_t>(std::upper_bound(from.begin(), from.end(), n) - from.begin());
  };
  if (!mergeAlike(out.objects, ownObjects(out.objects), partOf))
    return Fail("a reference that cannot be followed");

  // The later parts' catalogs and root nodes must say what the first part's do, beside
  // their own pages: the root node's entries are inherited by every page below it.
  const Tree& main = trees[0];
  auto mainCatalog = dictAt(out.objects, main.catalog);
  auto mainRoot = dictAt(out.objects, main.root);
  std::vector<int> kids = main.kids;
  long long pages = main.pages;
  for (size_t k = 1; k < trees.size(); ++k) {
    const Tree& t = trees[k];
    if (otherEntries(*dictAt(out.objects, t.catalog), {"Type", "Pages"}) !=
        otherEntries(*mainCatalog, {"Type", "Pages"}))
      return Fail(partFail(k, "a catalog unlike the first part's"));
    if (otherEntries(*dictAt(out.objects, t.root), {"Type", "Kids", "Count"}) !=
        otherEntries(*mainRoot, {"Type", "Kids", "Count"}))
      return Fail(partFail(k, "a root page node unlike the first part's"));
    kids.insert(kids.end(), t.kids.begin(), t.kids.end());
    pages += t.pages;
  }
  for (size_t k = 1; k < trees.size(); ++k) {
    for (int kid : trees[k].kids) {
      Object& node = out.objects.at(kid);
      auto entries = entriesOf(node.value);
      if (!entries || !find(*entries, "Parent")) return Fail("a page tree that is not a tree");
      node.value = replaced(node.value, {{find(*entries, "Parent"), ref(main.root)}});
    }
  }
  Object& root = out.objects.at(main.root);
  root.value = replaced(root.value, {{find(mainRoot->entries, "Kids"), referenceArray(kids)},
                                     {find(mainRoot->entries, "Count"), std::to_string(pages)}});
  dropUnreached(out.objects, out.trailerText);
  return out;
}

}  // namespace pdf
