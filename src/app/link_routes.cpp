// /api/link opens a secure address from a page; /gosite opens the maker's site.
#include <chrono>

#include "app/config.h"
#include "app/launch.h"
#include "app/messages.h"
#include "app/route_handlers.h"
#include "app/services.h"

namespace app::handlers {

ApiResult link(Services&, const Request& req) {
  auto doc = readBody(req, 1);
  if (!doc || !(doc->root().isObject() || doc->root().isNull()))
    return std::unexpected(std::string(messages::kBadInput));
  std::string url;
  if (auto v = doc->root().member("url")) {
    if (v->isString()) {
      url = v->str();
    } else if (!v->isNull()) {
      return std::unexpected(std::string(messages::kBadInput));
    }
  }
  if (url.size() < 8 || url.compare(0, 8, "https://") != 0)
    return std::unexpected(std::string(messages::kBadLink));
  openBrowser(url);
  return std::nullopt;
}

// Any page on the web can name this address (an image of it is enough), so a
// request that the browser says comes from another site is refused, and the
// site opens at most once every 2 seconds however often it is asked.
Response goSite(Services& s, const Request& req) {
  if (req.fetchSite == "cross-site" || req.fetchSite == "same-site") {
    return textReply(403, "forbidden");
  }
  constexpr std::int64_t kGap =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(2))
          .count();
  const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  std::int64_t last = s.siteOpened.load();
  if ((last == 0 || now - last >= kGap) && s.siteOpened.compare_exchange_strong(last, now)) {
    openBrowser(std::string(kSiteRoot));
  }
  return noContent();
}

}  // namespace app::handlers
