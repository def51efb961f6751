// The news routes: the cached feed filtered by the seen marks, and the marking.
#include "app/news_routes.h"

#include <array>

#include "app/prefs.h"
#include "news/feed.h"
#include "news/record.h"

namespace app {
namespace {

constexpr std::size_t kMaxSeenId = 79;  // bytes

ApiResult newsRoute(Feed& feed) {
  news n = feed.fetchNews();  // takes and releases the feed lock
  Prefs prefs;
  {
    std::lock_guard hold(prefsLock());
    prefs = loadPrefs();
  }
  std::erase_if(n.Ads, [&](const newsAd& a) {
    const auto it = prefs.seen.find(a.ID);
    return it != prefs.seen.end() && it->second;
  });
  return ReplyValue(RawJson{newsJson(n)});
}

ApiResult adSeenRoute(const Request& req) {
  auto doc = readBody(req, 1);
  if (!doc) return std::unexpected(std::string(kBadInput));
  std::string id;
  const std::array<TextField, 1> fields{{{"id", &id}}};
  if (!readTextFields(doc->root(), fields)) return std::unexpected(std::string(kBadInput));

  std::lock_guard hold(prefsLock());
  Prefs prefs = loadPrefs();
  if (!id.empty() && id.size() <= kMaxSeenId) prefs.seen[id] = true;
  if (auto saved = savePrefs(prefs.accepted, prefs.seen); !saved)
    return std::unexpected(saved.error());
  return std::nullopt;
}

}  // namespace

void addNewsRoutes(Routes& routes, Feed& feed) {
  routes.api("/api/news", false, [&feed](const Request&) { return newsRoute(feed); });
  routes.api("/api/adseen", true, adSeenRoute);
}

void addNewsRoutes(Routes& routes) { addNewsRoutes(routes, siteFeed()); }

}  // namespace app
