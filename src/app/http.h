// The request record every route sees and the replies routes give.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.h"

namespace app {

inline constexpr std::size_t kBodyLimit = 41943040;  // 40 MiB

struct Request {
  std::string method;     // exactly as sent ("post" stays "post")
  std::string target;     // the request target as sent
  std::string host;       // Host header, or the host of an absolute target
  std::string path;       // decoded path, without the query
  std::string query;      // raw query text after "?"
  std::string token;      // first X-Token value, empty when none
  std::string fetchSite;  // Sec-Fetch-Site, as the browser names the requesting site
  std::string body;       // the body, read up to the limit
  bool bodyOverLimit = false;

  // First value of a query key (decoded), empty when absent.
  std::string queryValue(std::string_view key) const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Plain-text refusal: the message and a line feed.
Response textReply(int status, std::string_view message);
// An HTML page through the page writer.
Response pageReply(std::string_view html);
// 204, no body.
Response noContent();

// What an API route hands back as its value: a JSON value, or raw JSON text
// that is passed through (rewritten compactly, numbers kept as written).
struct RawJson {
  std::string text;
};
using ReplyValue = std::variant<nlohmann::json, RawJson>;

// A route's outcome: a value, nothing ({"ok":true}), or one error text (400).
using ApiResult = std::expected<std::optional<ReplyValue>, std::string>;

// The body reader: the first JSON value of the body, or the error that the
// envelope turns into "המידע שנשלח לא תקין" (callers may use their own text).
// The Doc refers into req.body.
// `depth` as for base::json::parseFirst: how deep the route looks into the value.
std::expected<base::json::Doc, std::string> readBody(const Request& req,
                                                     std::size_t depth = base::json::kAllLevels);

}  // namespace app
