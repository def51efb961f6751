// The request front and the API envelope, read top to bottom for every request.
#include "app/front.h"

#include "app/messages.h"
#include "app/routes.h"
#include "app/services.h"
#include "base/json.h"

namespace app {
namespace {

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string encodeValue(const ReplyValue& value) {
  if (const auto* raw = std::get_if<RawJson>(&value)) return base::json::compact(raw->text);
  return base::json::dump(std::get<nlohmann::json>(value));
}

Response envelope(Services& services, const Route& route, const Request& req) {
  ApiResult result;
  try {
    result = std::get<ApiHandler>(route.handler)(services, req);
  } catch (const std::exception& e) {
    result = failWith(services, req, messages::kUnexpected, std::string("exception: ") + e.what());
  } catch (...) {
    result = failWith(services, req, messages::kUnexpected, "exception");
  }
  Response res;
  res.headers = {{"Content-Type", "application/json; charset=utf-8"},
                 {"Cache-Control", "no-store"}};
  if (!result) {
    res.status = 400;
    res.body = base::json::dump(nlohmann::json{{"error", result.error()}});
  } else if (result->has_value()) {
    res.body = encodeValue(**result);
  } else {
    res.body = "{\"ok\":true}";
  }
  res.body += '\n';
  return res;
}

}  // namespace

Admission Front::admit(const Request& req) const {
  if (req.host != services_.host.address()) {
    turnedAway(Refusal::WrongHost, "Host " + quotedCut(req.host) + " is not " +
                                       services_.host.address() + " (" +
                                       quotedCut(req.method + " " + req.path) + ")");
    return {textReply(403, "forbidden")};
  }
  services_.host.seen();
  const Route* route = findRoute(req.path);
  if (!route) return {textReply(404, "404 page not found")};
  if (route->guard == Guard::Envelope) {
    // The token is tested before the method. What was sent in its place never
    // goes to the log: it may be a token of another run, or most of this one.
    if (!constantTimeEqual(req.token, services_.host.token())) {
      if (req.token.empty())
        turnedAway(Refusal::NoToken, std::string(route->path) + " without the run token");
      else
        turnedAway(Refusal::WrongToken, std::string(route->path) + " with another token");
      return {textReply(403, "forbidden")};
    }
  }
  if (!allowsMethod(*route, req.method)) return {textReply(405, "method")};
  return {std::nullopt, route->load == Load::Heavy};
}

Response Front::run(Request req) const {
  const Route* route = findRoute(req.path);
  if (!route) return textReply(404, "404 page not found");
  // A route that reads no body is not handed one.
  if (route->body == Body::None) req.body = {};
  if (route->guard == Guard::Page) return std::get<PageHandler>(route->handler)(services_, req);
  return envelope(services_, *route, req);
}

void Front::turnedAway(Refusal cause, std::string_view what) const {
  services_.refusals.note(cause, what);
}

Response Front::handle(Request req) const {
  Admission admission = admit(req);
  if (admission.refusal) return std::move(*admission.refusal);
  return run(std::move(req));
}

}  // namespace app
