// The news routes: the cached feed filtered by the seen marks, and the marking.
#include <array>

#include "app/route_handlers.h"
#include "app/services.h"
#include "news/feed.h"
#include "news/record.h"

namespace app::handlers {
namespace {

constexpr std::size_t kMaxSeenId = 79;  // bytes

}  // namespace

ApiResult siteNews(Services& s, const Request&) {
  ::news::news n = s.feed.fetchNews();  // takes and releases the feed lock
  const Prefs prefs = s.prefs.load();
  std::erase_if(n.Ads, [&](const ::news::newsAd& a) {
    const auto it = prefs.seen.find(a.ID);
    return it != prefs.seen.end() && it->second;
  });
  return ReplyValue(RawJson{::news::newsJson(n)});
}

ApiResult adSeen(Services& s, const Request& req) {
  auto doc = readBody(req, 1);
  if (!doc) return std::unexpected(std::string(kBadInput));
  std::string id;
  const std::array<::news::TextField, 1> fields{{{"id", &id}}};
  if (!::news::readTextFields(doc->root(), fields)) return std::unexpected(std::string(kBadInput));

  auto saved = s.prefs.update([&id](Prefs& p) {
    if (!id.empty() && id.size() <= kMaxSeenId) p.seen[id] = true;
  });
  if (!saved) return std::unexpected(saved.error());
  return std::nullopt;
}

}  // namespace app::handlers
