// The main page, the heartbeat of open windows, and the host's own commands.
#include <chrono>
#include <thread>

#include "app/route_handlers.h"
#include "app/services.h"
#include "base/text.h"

namespace app::handlers {

Response mainPage(Services& s, const Request&) { return pageReply(s.mainPage); }

Response alive(Services&, const Request&) { return noContent(); }

// A window that lost touch with the program asks, with a fresh challenge of its
// own, before it sends anything again: the proof (made with the user's secret,
// which another program on this address cannot know) and the token to use.
Response prove(Services& s, const Request& req) {
  // Only the program's own pages ask; a page of another site gets nothing.
  if (req.fetchSite == "cross-site" || req.fetchSite == "same-site")
    return textReply(403, "forbidden");
  const std::string challenge = req.queryValue("c");
  if (challenge.size() < 32 || challenge.size() > 128 || !base::text::isLowerHex(challenge))
    return textReply(400, "challenge");
  const std::string token = s.host.token();
  Response r;
  r.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}};
  r.body = "{\"token\":\"" + token + "\",\"proof\":\"" + proveTo(s.windowKeys, challenge, token) +
           "\"}\n";
  return r;
}

ApiResult ping(Services&, const Request&) { return std::nullopt; }

// Answers first, then ends the program, so that the caller sees the reply.
ApiResult quit(Services& s, const Request&) {
  std::thread([&host = s.host] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    host.quit();
  }).detach();
  return std::nullopt;
}

}  // namespace app::handlers
