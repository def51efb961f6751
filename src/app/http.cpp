// Request helpers and reply shapes.
#include "app/http.h"

#include "app/messages.h"
#include "base/text.h"

namespace app {

std::string Request::queryValue(std::string_view key) const {
  std::string_view q = query;
  while (!q.empty()) {
    std::size_t amp = q.find('&');
    std::string_view part = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    std::size_t eq = part.find('=');
    std::string name = base::text::percentDecode(part.substr(0, eq), true);
    if (name != key) continue;
    return eq == std::string_view::npos ? std::string()
                                        : base::text::percentDecode(part.substr(eq + 1), true);
  }
  return {};
}

Response textReply(int status, std::string_view message) {
  Response r;
  r.status = status;
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"},
               {"X-Content-Type-Options", "nosniff"}};
  r.body = std::string(message) + "\n";
  return r;
}

Response pageReply(std::string_view html) {
  Response r;
  r.headers = {{"Content-Type", "text/html; charset=utf-8"},
               {"Cache-Control", "no-store"},
               {"X-Frame-Options", "DENY"}};
  r.body = std::string(html);
  return r;
}

Response noContent() {
  Response r;
  r.status = 204;
  return r;
}

std::expected<base::json::Doc, std::string> readBody(const Request& req, std::size_t depth) {
  if (req.bodyOverLimit) return std::unexpected(std::string(messages::kBadInput));
  auto doc = base::json::parseFirst(req.body, depth);
  if (!doc) return std::unexpected(std::string(messages::kBadInput));
  return doc;
}

}  // namespace app
