// The news routes: the cached feed filtered by the seen marks, and the marking.
#include <array>

#include "app/messages.h"
#include "app/route_handlers.h"
#include "app/services.h"
#include "base/sha256.h"
#include "news/feed.h"
#include "news/record.h"

namespace app::handlers {
namespace {

// Ids of fewer than 80 bytes are kept as they are in prefs.json; a longer one
// (40 Hebrew letters are enough) by a fixed-length digest of it, so that it
// too can be dismissed.
constexpr std::size_t kPlainIdLimit = 80;  // bytes

std::string seenKey(const std::string& id) {
  if (id.size() < kPlainIdLimit) return id;
  return "sha256:" + base::sha256Hex(id);
}

}  // namespace

ApiResult siteNews(Services& s, const Request&) {
  ::news::news n = s.feed.fetchNews();  // takes and releases the feed lock
  const store::Prefs prefs = s.prefs.load();
  std::erase_if(n.Ads, [&](const ::news::newsAd& a) {
    const auto it = prefs.seen.find(seenKey(a.ID));
    return it != prefs.seen.end() && it->second;
  });
  return ReplyValue(RawJson{::news::newsJson(n)});
}

ApiResult adSeen(Services& s, const Request& req) {
  auto doc = readBody(req, 1);
  if (!doc) return std::unexpected(std::string(messages::kBadInput));
  std::string id;
  const std::array<::news::TextField, 1> fields{{{"id", &id}}};
  if (!::news::readTextFields(doc->root(), fields))
    return std::unexpected(std::string(messages::kBadInput));

  auto saved = s.prefs.update([&id](store::Prefs& p) {
    if (!id.empty()) p.seen[seenKey(id)] = true;
  });
  if (!saved) return failWith(s, req, messages::kSaveFailed, saved.error().cause);
  return std::nullopt;
}

}  // namespace app::handlers
