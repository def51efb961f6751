// The request front and the API envelope, read top to bottom for every request.
#include "app/front.h"

#include "app/json.h"
#include "app/pages.h"

namespace app {
namespace {

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string encodeValue(const ReplyValue& value) {
  if (const auto* raw = std::get_if<RawJson>(&value)) return json::compact(raw->text);
  return json::dump(std::get<nlohmann::json>(value));
}

Response envelope(const Routes::Entry& route, const Request& req) {
  if (!constantTimeEqual(req.token, runToken())) return textReply(403, "forbidden");
  if (req.method != "GET" && req.method != "POST") return textReply(405, "method");

  ApiResult result;
  try {
    result = route.api(req);
  } catch (...) {
    result = std::unexpected(std::string("משהו לא הצליח. נסו שוב."));
  }
  Response res;
  res.headers = {{"Content-Type", "application/json; charset=utf-8"},
                 {"Cache-Control", "no-store"}};
  if (!result) {
    res.status = 400;
    res.body = json::dump(nlohmann::json{{"error", result.error()}});
  } else if (result->has_value()) {
    res.body = encodeValue(**result);
  } else {
    res.body = "{\"ok\":true}";
  }
  res.body += '\n';
  return res;
}

}  // namespace

Front::Front(ExitAction exitAction)
    : mainPage_(fillPage(mainTemplate(), std::nullopt, std::nullopt)) {
  registerRoutes(routes_, std::move(exitAction));
}

bool Front::isApi(std::string_view path) const {
  const auto* route = routes_.find(path);
  return route && route->isApi;
}

Response Front::handle(const Request& req) const {
  if (req.host != listenAddress()) return textReply(403, "forbidden");
  seen();
  const auto* route = routes_.find(req.path);
  if (!route) {
    if (req.path == "/") return pageReply(mainPage_);
    return textReply(404, "404 page not found");
  }
  if (!route->isApi) return route->page(req);
  return envelope(*route, req);
}

}  // namespace app
