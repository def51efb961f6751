// /api/link opens a secure address from a page; /gosite opens the maker's site.
#include "app/config.h"
#include "app/launch.h"
#include "app/route_handlers.h"

namespace app::handlers {

ApiResult link(Services&, const Request& req) {
  auto doc = readBody(req, 1);
  if (!doc || !(doc->root().isObject() || doc->root().isNull()))
    return std::unexpected(std::string(kBadInput));
  std::string url;
  if (auto v = doc->root().member("url")) {
    if (v->isString()) {
      url = v->str();
    } else if (!v->isNull()) {
      return std::unexpected(std::string(kBadInput));
    }
  }
  if (url.size() < 8 || url.compare(0, 8, "https://") != 0)
    return std::unexpected(std::string("קישור לא תקין"));
  openBrowser(url);
  return std::nullopt;
}

Response goSite(Services&, const Request&) {
  openBrowser(std::string(kSiteRoot));
  return noContent();
}

}  // namespace app::handlers
