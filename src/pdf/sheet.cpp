// PDF pages set on the true A4 sheet: the browser's page, A4 rounded to its own grid,
// given A4's exact size, with its drawing moved so that it keeps its place on the sheet.
#include "pdf/sheet.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "pdf/syntax.h"

namespace pdf {

namespace {

std::optional<double> number(std::string_view t) {
  double v = 0;
  const char* end = t.data() + t.size();
  const char* from = t.data();
  if (from != end && *from == '+') ++from;
  auto r = std::from_chars(from, end, v);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The four numbers of a box written in place, "[x0 y0 x1 y1]".
std::optional<std::array<double, 4>> box(std::string_view text) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  const std::string_view inner = text.substr(1, text.size() - 2);
  std::array<double, 4> b{};
  size_t n = 0;
  Lexer lex(inner, 0);
  for (Token t = lex.next(); t.kind != Token::kEnd; t = lex.next()) {
    auto v = t.kind == Token::kWord ? number(spanOf(inner, t.begin, t.end)) : std::nullopt;
    if (!v || n == 4) return std::nullopt;
    b[n++] = *v;
  }
  if (n != 4) return std::nullopt;
  return b;
}

// A length in points as content and boxes write it: four decimals (1/18000 mm), no
// trailing zeros.
std::string points(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// Entries that place, cut or turn a page: a page that has any stays as it is.
bool placesPage(std::string_view key) {
  return key == "CropBox" || key == "BleedBox" || key == "TrimBox" || key == "ArtBox" ||
         key == "Rotate" || key == "UserUnit";
}

// The first stream a page's Contents names: "n 0 R" itself, or the first of "[n 0 R ...]".
std::optional<int> firstContent(std::string_view contents) {
  if (!contents.starts_with("[")) return referenceOf(contents);
  Lexer lex(contents, 1);
  const Token n = lex.next();
  lex.next();
  const Token r = lex.next();
  if (n.kind != Token::kWord || r.kind != Token::kWord) return std::nullopt;
  return referenceOf(spanOf(contents, n.begin, r.end));
}

struct Move {
  int page;
  double dx, dy;
};

}  // namespace

std::optional<std::string> setPagesOnA4(std::map<int, Object>& objects, int& next) {
  std::vector<Move> moves;
  for (const auto& [num, o] : objects) {
    if (o.data) continue;
    auto entries = entriesOf(o.value);
    const Entry* type = entries ? find(*entries, "Type") : nullptr;
    if (!type || valueOf(o.value, *type) != "/Page") continue;
    const std::string page = "page " + std::to_string(num);
    for (const auto& e : *entries)
      if (placesPage(e.key)) return page + " has a /" + e.key;
    const Entry* media = find(*entries, "MediaBox");
    if (!media) return page + " has no MediaBox of its own";
    if (!find(*entries, "Contents")) return page + " has no contents";
    auto b = box(valueOf(o.value, *media));
    if (!b) return page + " has a MediaBox that is not four numbers";
    if ((*b)[0] != 0 || (*b)[1] != 0) return page + "'s MediaBox does not start at the origin";
    const double dx = kA4Width - (*b)[2], dy = kA4Height - (*b)[3];
    if (std::abs(dx) > kA4Slack || std::abs(dy) > kA4Slack)
      return page + " is " + points((*b)[2]) + " x " + points((*b)[3]) + " points, not A4";
    moves.push_back({num, dx, dy});
  }
  if (moves.empty()) return "no pages";

  // The drawing keeps its distances from the top and right edges: the page grows by
  // (dx, dy) to the right and upwards, and so does everything drawn on it. The move goes
  // at the front of each page's first content stream where that stream starts only pages
  // moved alike (the browser's pages are, and share their first streams); otherwise it is
  // a small stream of its own in front of the page's.
  const std::map<int, int> refs = referenceCounts(objects);
  std::map<int, std::string> firstMoves;  // a first stream -> the move of its pages, "" for two
  std::map<int, int> firstUses;
  auto moveText = [](const Move& m) {
    const std::string dx = points(m.dx), dy = points(m.dy);
    return dx == "0" && dy == "0" ? std::string() : "1 0 0 1 " + dx + " " + dy + " cm\n";
  };
  auto firstOf = [&](const Object& page) {
    auto entries = entriesOf(page.value);
    return firstContent(valueOf(page.value, *find(*entries, "Contents")));
  };
  for (const auto& m : moves) {
    auto first = firstOf(objects.at(m.page));
    if (!first) continue;
    auto [it, added] = firstMoves.emplace(*first, moveText(m));
    if (!added && it->second != moveText(m)) it->second.clear();
    ++firstUses[*first];
  }
  for (auto& [num, move] : firstMoves) {
    auto o = objects.find(num);
    auto plain = o != objects.end() && refs.contains(num) && refs.at(num) == firstUses[num]
                     ? flateData(o->second)
                     : std::nullopt;
    if (move.empty() || !plain) {
      move.clear();
      continue;
    }
    o->second.data = deflate(move + *plain);
    o->second.packed = true;
  }

  std::map<std::string, int> streams;  // a move's text -> its stream of its own
  const std::string a4 = "[0 0 " + points(kA4Width) + " " + points(kA4Height) + "]";
  for (const auto& m : moves) {
    Object& page = objects.at(m.page);
    auto entries = entriesOf(page.value);
    const Entry* media = find(*entries, "MediaBox");
    const Entry* contents = find(*entries, "Contents");
    std::vector<std::pair<const Entry*, std::string>> subs{{media, a4}};
    const std::string move = moveText(m);
    auto first = firstOf(page);
    if (!move.empty() && !(first && !firstMoves[*first].empty())) {
      auto [it, added] = streams.emplace(move, next);
      if (added) objects.emplace(next++, Object{"<</Length 0>>", move});
      // The move goes first in the page's list of content streams.
      const std::string_view was = valueOf(page.value, *contents);
      std::string list = "[";
      list += ref(it->second);
      list += ' ';
      if (was.starts_with("[")) {
        list += was.substr(1);
      } else {
        list += was;
        list += ']';
      }
      subs.emplace_back(contents, std::move(list));
    }
    page.value = replaced(page.value, std::move(subs));
  }
  return std::nullopt;
}

}  // namespace pdf
