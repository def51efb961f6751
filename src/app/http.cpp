// Request helpers, reply shapes and the route table.
#include "app/http.h"

namespace app {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Query-string decoding: %XX escapes and "+" for a blank.
std::string decodeQueryPart(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
               hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::string Request::queryValue(std::string_view key) const {
  std::string_view q = query;
  while (!q.empty()) {
    std::size_t amp = q.find('&');
    std::string_view part = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    std::size_t eq = part.find('=');
    std::string name = decodeQueryPart(part.substr(0, eq));
    if (name != key) continue;
    return eq == std::string_view::npos ? std::string() : decodeQueryPart(part.substr(eq + 1));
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

std::expected<json::Doc, std::string> readBody(const Request& req) {
  if (req.bodyOverLimit) return std::unexpected(std::string(kBadInput));
  auto doc = json::parseFirst(req.body);
  if (!doc) return std::unexpected(std::string(kBadInput));
  return doc;
}

void Routes::page(std::string path, PageRoute fn) {
  Entry e;
  e.page = std::move(fn);
  table_[std::move(path)] = std::move(e);
}

void Routes::api(std::string path, bool bodyReading, ApiRoute fn) {
  Entry e;
  e.isApi = true;
  e.bodyReading = bodyReading;
  e.api = std::move(fn);
  table_[std::move(path)] = std::move(e);
}

const Routes::Entry* Routes::find(std::string_view path) const {
  auto it = table_.find(path);
  return it == table_.end() ? nullptr : &it->second;
}

}  // namespace app
