// Page assembly: the editor and kit templates filled in three passes.
#include "app/pages.h"

#include <utility>

#include "app/config.h"
#include "app/messages.h"
#include "app/web_assets.h"
#include "base/json.h"
#include "base/text.h"

namespace app {
namespace {

using Table = std::vector<std::pair<std::string_view, std::string_view>>;

// One left-to-right scan: each placeholder found is replaced and the scan
// resumes after it, so inserted text is never scanned again by this pass.
std::string replacePass(std::string_view in, const Table& table) {
  std::string out;
  out.reserve(in.size() + in.size() / 4);
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t at = in.find("__", i);
    if (at == std::string_view::npos) break;
    bool replaced = false;
    for (const auto& [key, value] : table) {
      if (in.compare(at, key.size(), key) == 0) {
        out.append(in.substr(i, at - i));
        out.append(value);
        i = at + key.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out.append(in.substr(i, at + 1 - i));
      i = at + 1;
    }
  }
  out.append(in.substr(i));
  return out;
}

std::string base64(std::string_view bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    out += abc[v >> 18], out += abc[(v >> 12) & 63], out += abc[(v >> 6) & 63], out += abc[v & 63];
  }
  if (i + 1 == bytes.size()) {
    unsigned v = b(i) << 16;
    out += abc[v >> 18], out += abc[(v >> 12) & 63], out += "==";
  } else if (i + 2 == bytes.size()) {
    unsigned v = (b(i) << 16) | (b(i + 1) << 8);
    out += abc[v >> 18], out += abc[(v >> 12) & 63], out += abc[(v >> 6) & 63], out += '=';
  }
  return out;
}

std::string imageAddress(std::string_view file) {
  return "data:image/png;base64," + base64(web::file(file));
}

// The footer signature: one line of markup, a link to the maker's site.
std::string signature() {
  return std::string("<footer class=\"sig\"><a href=\"") + std::string(kSiteRoot) +
         "\" target=\"_blank\" rel=\"noopener\" aria-label=\"" +
         std::string(messages::kCreditLabel) +
         "\"><img src=\"__EMBLEM__\" width=\"42\" height=\"42\" alt=\"\"><span><b>" +
         std::string(messages::kCreditBuiltBy) + " <em>Korvid</em></b><small>" +
         std::string(messages::kCreditAllPrograms) + "</small></span></a></footer>\n";
}

}  // namespace

std::string scriptEscape(std::string_view json) {
  std::string out;
  out.reserve(json.size() + 16);
  for (std::size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (!base::text::escapeLineSeparator(out, json, i)) {
      out += c;
    }
  }
  return out;
}

std::string fillPage(std::string_view tmpl, std::string_view token,
                     const std::optional<std::string>& data,
                     const std::optional<std::vector<std::string>>& parts) {
  std::string partsJson = "null";
  if (parts) partsJson = base::json::dump(nlohmann::json(*parts));

  // The page's scripts are the build's bundles of its modules (web/editor.js, web/kit.js and
  // the list worker's web/listworker.js); none of them holds a placeholder.
  std::string first = replacePass(tmpl, {{"__BASEHTML__", web::file("base.html")},
                                         {"__BASECSS__", web::file("base.css")},
                                         {"__EDITOR__", web::file("editor.bundle.js")},
                                         {"__KIT__", web::file("kit.bundle.js")},
                                         {"__LISTWORKER__", web::file("listworker.bundle.js")}});
  std::string sig = signature();
  std::string second =
      replacePass(first, {{"__SIG__", sig}, {"__NOTICES__", web::file("notices.html")}});

  std::string emblem = imageAddress("emblem.png");
  std::string logo = imageAddress("logo.png");
  std::string dataText = scriptEscape(data ? std::string_view(*data) : std::string_view("null"));
  std::string partsText = scriptEscape(partsJson);

  return replacePass(second, {{"__TOKEN__", token},
                              {"__EMBLEM__", emblem},
                              {"__LOGO__", logo},
                              {"__TITLE__", kTitle},
                              {"__VERSION__", kVersion},
                              {"__APPID__", kAppId},
                              {"__DATA__", dataText},
                              {"__PARTS__", partsText}});
}

std::string_view mainTemplate() { return web::file("editor.html"); }
std::string_view kitTemplate() { return web::file("kit.html"); }

}  // namespace app
