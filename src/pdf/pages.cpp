// PDF pages drawn without the one form the browser wraps each page's drawing in, or
// sharing one content stream that draws it.
#include "pdf/pages.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "pdf/syntax.h"

namespace pdf {

namespace {

// The resources of a page and of the one form it draws, as one dictionary: the entries
// of each kind together, the form itself left out. Nothing where one name stands for two
// different things.
std::optional<std::string> mergedResources(const std::map<int, Object>& objects,
                                           std::string_view page, std::string_view form,
                                           std::string_view formName) {
  auto pe = entriesOf(page), fe = entriesOf(form);
  if (!pe || !fe) return std::nullopt;
  std::vector<std::string> kinds;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> names;
  std::string procSet;
  for (const auto& [text, entries, isPage] : {std::tuple{page, *pe, true}, {form, *fe, false}}) {
    for (const auto& e : entries) {
      const std::string_view v = valueOf(text, e);
      if (e.key == "ProcSet") {
        if (procSet.empty()) procSet = std::string(v);
        continue;
      }
      auto dict = dictionaryOf(objects, v);
      auto list = dict ? entriesOf(*dict) : std::nullopt;
      if (!list) return std::nullopt;
      if (!names.contains(e.key)) kinds.push_back(e.key);
      auto& kind = names[e.key];
      for (const auto& n : *list) {
        if (isPage && e.key == "XObject" && n.key == formName) continue;
        const std::string value(valueOf(*dict, n));
        auto same =
            std::find_if(kind.begin(), kind.end(), [&](const auto& k) { return k.first == n.key; });
        if (same == kind.end())
          kind.emplace_back(n.key, value);
        else if (same->second != value)
          return std::nullopt;
      }
    }
  }
  std::string out = "<<";
  if (!procSet.empty()) out += "/ProcSet " + procSet;
  for (const auto& k : kinds) {
    if (names[k].empty()) continue;
    out += "/" + k + " <<";
    for (const auto& [n, v] : names[k]) out += "/" + n + " " + v;
    out += ">>";
  }
  return out + ">>";
}

// Whether drawing a form straight onto the page paints the same as drawing it as its
// transparency group: an isolated group without knockout or a colour space of its own,
// whose content is opaque and blends only normally (compositing in the normal way is
// associative), asks for no stroke adjustment and draws only paths and text.
bool paintsAlikeWithoutGroup(const std::map<int, Object>& objects, std::string_view group,
                             std::string_view resources) {
  auto g = dictionaryOf(objects, group);
  auto ge = g ? entriesOf(*g) : std::nullopt;
  if (!ge) return false;
  for (const auto& e : *ge) {
    const std::string_view v = valueOf(*g, e);
    if (!(e.key == "Type" || (e.key == "S" && v == "/Transparency") || e.key == "I" ||
          (e.key == "K" && v == "false")))
      return false;
  }
  auto re = entriesOf(resources);
  if (!re) return false;
  // Pictures, colour spaces, shadings and inner forms are left inside their group: readers
  // convert a picture's colours differently inside a group and outside it.
  for (const auto& e : *re)
    if (e.key != "ProcSet" && e.key != "ExtGState" && e.key != "Font") return false;
  const Entry* states = find(*re, "ExtGState");
  if (!states) return true;
  auto list = dictionaryOf(objects, valueOf(resources, *states));
  auto le = list ? entriesOf(*list) : std::nullopt;
  if (!le) return false;
  for (const auto& s : *le) {
    auto state = dictionaryOf(objects, valueOf(*list, s));
    auto se = state ? entriesOf(*state) : std::nullopt;
    if (!se) return false;
    for (const auto& e : *se) {
      const std::string_view v = valueOf(*state, e);
      if ((e.key == "BM" && v != "/Normal") || (e.key == "SMask" && v != "/None")) return false;
      // Readers adjust strokes to the pixel grid differently inside a group and outside
      // it (Poppler draws a frame a pixel wider outside), so such strokes keep their group.
      if (e.key == "SA" && v != "false") return false;
      // And they smooth the edges of see-through shapes differently inside a group.
      if ((e.key == "ca" || e.key == "CA") && v != "1") return false;
    }
  }
  return true;
}

// The clip of a form's bounding box, for whole-number corners as the browser writes them.
std::optional<std::string> boxClip(std::string_view box) {
  if (box.size() < 2 || box.front() != '[' || box.back() != ']') return std::nullopt;
  const std::string_view inner = box.substr(1, box.size() - 2);
  std::vector<long long> c;
  Lexer lex(inner, 0);
  for (Token t = lex.next(); t.kind != Token::kEnd; t = lex.next()) {
    auto v = t.kind == Token::kWord ? integer(spanOf(inner, t.begin, t.end)) : std::nullopt;
    if (!v || std::llabs(*v) > 1000000) return std::nullopt;
    c.push_back(*v);
  }
  if (c.size() != 4) return std::nullopt;
  return std::to_string(std::min(c[0], c[2])) + " " + std::to_string(std::min(c[1], c[3])) + " " +
         std::to_string(std::llabs(c[2] - c[0])) + " " + std::to_string(std::llabs(c[3] - c[1])) +
         " re\nW\nn\n";
}

bool isFormKey(std::string_view k) {
  return k == "Type" || k == "Subtype" || k == "BBox" || k == "Group" || k == "Resources" ||
         k == "Filter" || k == "Length" || k == "FormType";
}

// A page whose content is a stream of its own (named by no other object) that draws the
// one form its resources name, once, as the browser writes every page.
struct OneFormPage {
  std::string resources;  // the page's resources, as written in the page
  int content = 0;
  std::optional<int> form;  // the form's object, where its entry refers to one
  std::string name;         // the form's resource name
  std::string plain;        // the content, inflated
  size_t at = 0;            // where the content says "/name Do"
};
std::optional<OneFormPage> oneFormPage(const std::map<int, Object>& objects, const Object& page,
                                       const std::map<int, int>& refs) {
  if (page.data) return std::nullopt;
  auto entries = entriesOf(page.value);
  const Entry* type = entries ? find(*entries, "Type") : nullptr;
  if (!type || valueOf(page.value, *type) != "/Page") return std::nullopt;
  const Entry* contents = find(*entries, "Contents");
  const Entry* resources = find(*entries, "Resources");
  if (!contents || !resources) return std::nullopt;
  OneFormPage p;
  auto c = referenceOf(valueOf(page.value, *contents));
  if (!c || !refs.contains(*c) || refs.at(*c) != 1 || !objects.contains(*c)) return std::nullopt;
  p.content = *c;
  p.resources = std::string(valueOf(page.value, *resources));
  auto resEntries = entriesOf(p.resources);
  const Entry* xobject = resEntries ? find(*resEntries, "XObject") : nullptr;
  auto xo = xobject ? dictionaryOf(objects, valueOf(p.resources, *xobject)) : std::nullopt;
  auto forms = xo ? entriesOf(*xo) : std::nullopt;
  if (!forms || forms->size() != 1) return std::nullopt;
  p.name = (*forms)[0].key;
  p.form = referenceOf(valueOf(*xo, (*forms)[0]));
  auto plain = flateData(objects.at(*c));
  if (!plain) return std::nullopt;
  p.plain = std::move(*plain);
  const std::string name = "/" + p.name, use = name + " Do";
  // The name stands once in the content, where the form is drawn.
  p.at = p.plain.find(name);
  const size_t end = p.at + use.size();
  if (p.at == std::string::npos || p.plain.compare(p.at, use.size(), use) != 0 ||
      (p.at > 0 && !isSpace(p.plain[p.at - 1])) ||
      p.plain.find(name, p.at + 1) != std::string::npos ||
      (end < p.plain.size() && !isSpace(p.plain[end])))
    return std::nullopt;
  return p;
}

}  // namespace

void drawFormsInPages(std::map<int, Object>& objects, int& next) {
  const std::map<int, int> refs = referenceCounts(objects);
  auto once = [&](int n) { return refs.contains(n) && refs.at(n) == 1 && objects.contains(n); };
  std::map<std::string, int> shared;  // a shared stream's or resources' text -> its object
  std::vector<std::pair<int, Object>> added;
  auto sharedObject = [&](const std::string& text, bool stream) {
    auto [it, isNew] = shared.emplace((stream ? "s" : "d") + text, next);
    if (isNew) {
      added.emplace_back(next++,
                         stream ? Object{"<</Filter /FlateDecode /Length 0>>", deflate(text), true}
                                : Object{text, std::nullopt});
    }
    return it->second;
  };
  std::vector<int> dropped;
  for (auto& [num, page] : objects) {
    auto p = oneFormPage(objects, page, refs);
    if (!p || !p->form || *p->form == p->content || !once(*p->form) || !objects.at(*p->form).data)
      continue;
    Object& form = objects.at(*p->form);
    auto fe = entriesOf(form.value);
    if (!fe ||
        !std::all_of(fe->begin(), fe->end(), [](const Entry& e) { return isFormKey(e.key); }))
      continue;
    const Entry* subtype = find(*fe, "Subtype");
    const Entry* bbox = find(*fe, "BBox");
    const Entry* group = find(*fe, "Group");
    const Entry* formRes = find(*fe, "Resources");
    const Entry* filter = find(*fe, "Filter");
    // The form's data becomes a content stream of its own, under a dictionary that says
    // only how it is compressed.
    if (!subtype || valueOf(form.value, *subtype) != "/Form" || !bbox || !group || !formRes ||
        !filter || valueOf(form.value, *filter) != "/FlateDecode")
      continue;
    auto formResources = dictionaryOf(objects, valueOf(form.value, *formRes));
    auto clip = boxClip(valueOf(form.value, *bbox));
    if (!formResources || !clip ||
        !paintsAlikeWithoutGroup(objects, valueOf(form.value, *group), *formResources))
      continue;
    auto merged = mergedResources(objects, p->resources, *formResources, p->name);
    if (!merged) continue;
    // What drawing the form did around its content: keep the state, clip to the box.
    const size_t after = p->at + p->name.size() + 4;  // "/name Do"
    const int head = sharedObject(p->plain.substr(0, p->at) + "q\n" + *clip, true);
    const int tail = sharedObject("\nQ" + p->plain.substr(after), true);
    form.value = "<</Filter /FlateDecode /Length 0>>";
    auto entries = entriesOf(page.value);
    page.value =
        replaced(page.value, {{find(*entries, "Resources"), ref(sharedObject(*merged, false))},
                              {find(*entries, "Contents"),
                               "[" + ref(head) + " " + ref(*p->form) + " " + ref(tail) + "]"}});
    dropped.push_back(p->content);
  }
  for (int n : dropped) objects.erase(n);
  for (auto& [n, o] : added) objects.emplace(n, std::move(o));
}

void sharePageContents(std::map<int, Object>& objects) {
  std::map<std::string, int> seen;  // a content stream's text -> the object that holds it
  std::vector<int> dropped;
  // Taken before any page changes: a page only ever comes to point at a stream that
  // another page already held alone, so the counts that matter stay as they were.
  const std::map<int, int> refs = referenceCounts(objects);
  for (auto& [num, page] : objects) {
    auto p = oneFormPage(objects, page, refs);
    if (!p) continue;
    // The stream's dictionary says no more than how it is compressed, so that one
    // stream can stand for another that differs only in its text.
    Object& content = objects.at(p->content);
    auto contentEntries = entriesOf(content.value);
    if (!contentEntries || contentEntries->size() != 2 || !find(*contentEntries, "Length"))
      continue;
    p->plain.replace(p->at, p->name.size() + 1, "/Xp");
    auto entries = entriesOf(page.value);
    const Entry* resources = find(*entries, "Resources");
    auto resEntries = entriesOf(p->resources);
    const Entry* xobject = find(*resEntries, "XObject");
    auto xo = dictionaryOf(objects, valueOf(p->resources, *xobject));
    const std::string xoNew = "<</Xp " + std::string(valueOf(*xo, (*entriesOf(*xo))[0])) + ">>";
    auto [it, added] = seen.emplace(p->plain, p->content);
    if (added) {
      content.data = deflate(p->plain);
      content.packed = true;
    } else {
      dropped.push_back(p->content);
    }
    page.value = replaced(page.value, {{resources, replaced(p->resources, {{xobject, xoNew}})},
                                       {find(*entries, "Contents"), ref(it->second)}});
  }
  for (int n : dropped) objects.erase(n);
}

}  // namespace pdf
