// Fuzzes the request front, the API envelope and the body reader: each input is
// one request ("METHOD TARGET" line, header lines, a blank line, the body), and
// its body also goes straight through the JSON reader and the compact writer.
//
// Checked on every input:
//  - the front answers with a status it can give, a JSON reply is one valid,
//    HTML-safe value and a line feed, a refusal is its message and a line feed;
//  - the reader's view of a document is self-consistent (types, exact texts,
//    decoded strings in UTF-8);
//  - compact() keeps the value (same document for nlohmann) and is HTML-safe;
//  - the reader accepts exactly what nlohmann accepts, where the two agree on
//    what JSON is (no byte-order mark, valid UTF-8, no zero byte, no \u escape
//    of a surrogate).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "app/front.h"
#include "app/host.h"
#include "app/http.h"
#include "app/services.h"
#include "base/json.h"

namespace {

using base::json::Type;
using base::json::Value;

[[noreturn]] void fail(const char* what) {
  __builtin_printf("front_fuzz: %s\n", what);
  std::abort();
}
#define CHECK(cond)           \
  do {                        \
    if (!(cond)) fail(#cond); \
  } while (0)

// Routes whose side effects (files written per call, jobs kept in memory,
// processes, network, the exit) would swamp a fuzzer; their requests go to a
// body-reading route instead.
const std::set<std::string, std::less<>> kAvoided = {
    "/api/quit", "/api/print", "/api/pdf",    "/api/data", "/api/draft",  "/api/backupfile",
    "/api/csv",  "/api/docx",  "/api/folder", "/api/news", "/api/adseen", "/api/accept"};

bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    i += len;
  }
  return true;
}

bool htmlSafe(std::string_view s) {
  return s.find_first_of("<>&") == std::string_view::npos &&
         s.find("\xE2\x80\xA8") == std::string_view::npos &&
         s.find("\xE2\x80\xA9") == std::string_view::npos;
}

// A \u escape of a surrogate anywhere (nlohmann refuses lone ones; the reader
// takes them and decodes them as U+FFFD).
bool hasSurrogateEscape(std::string_view s) {
  for (std::size_t i = s.find("\\u"); i != std::string_view::npos; i = s.find("\\u", i + 1))
    if (i + 2 < s.size() && (s[i + 2] == 'd' || s[i + 2] == 'D')) return true;
  return false;
}

// Walks every value of the document once, checking what each accessor says.
void walk(Value root) {
  std::vector<Value> todo{root};
  std::size_t visited = 0;
  while (!todo.empty() && visited < 20000) {
    Value v = todo.back();
    todo.pop_back();
    ++visited;
    std::string_view raw = v.raw();
    CHECK(!raw.empty());
    switch (v.type()) {
      case Type::Null:
        CHECK(raw == "null");
        break;
      case Type::True:
        CHECK(raw == "true" && v.boolean());
        break;
      case Type::False:
        CHECK(raw == "false" && !v.boolean());
        break;
      case Type::Number: {
        CHECK(raw[0] == '-' || (raw[0] >= '0' && raw[0] <= '9'));
        (void)v.number();
        if (auto n = v.integer()) CHECK(raw.find_first_of(".eE") == std::string_view::npos);
        break;
      }
      case Type::String:
        CHECK(raw.size() >= 2 && raw.front() == '"' && raw.back() == '"');
        CHECK(validUtf8(v.str()));
        break;
      case Type::Array: {
        CHECK(raw.front() == '[' && raw.back() == ']');
        auto items = v.items();
        CHECK(items.size() == v.size());
        for (auto& item : items) {
          // Elements lie inside their array's text.
          CHECK(item.raw().data() > raw.data() &&
                item.raw().data() + item.raw().size() < raw.data() + raw.size());
          todo.push_back(item);
        }
        break;
      }
      case Type::Object: {
        CHECK(raw.front() == '{' && raw.back() == '}');
        auto members = v.members();
        CHECK(members.size() == v.size());
        CHECK(v.items().size() == members.size());
        for (auto& [key, value] : members) {
          CHECK(validUtf8(key));
          // A present key is always found, exactly or by folded case.
          CHECK(v.member(key).has_value());
          todo.push_back(value);
        }
        (void)v.member("url");
        (void)v.member("URL");
        break;
      }
    }
  }
}

void checkJson(std::string_view text) {
  auto doc = base::json::parseFirst(text);
  auto first = base::json::firstValue(text);
  CHECK(doc.has_value() == first.has_value());
  bool valid = base::json::isValid(text);
  if (valid) CHECK(doc.has_value());
  if (doc) {
    Value root = doc->root();
    // The first value starts at the first character after leading white space.
    std::size_t lead = text.find_first_not_of(" \t\r\n");
    CHECK(lead != std::string_view::npos && root.raw().data() == text.data() + lead);
    CHECK(first->data() == root.raw().data() && first->size() == root.raw().size());
    // The first value alone is valid; so is it with its white space around.
    CHECK(base::json::isValid(root.raw()));
    walk(root);
  }

  // (nlohmann also takes a zero byte for the end of its input.)
  bool comparable = validUtf8(text) && !hasSurrogateEscape(text) &&
                    text.find('\0') == std::string_view::npos &&
                    !(text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF");
  if (comparable) {
    bool theirs = nlohmann::json::accept(text);
    if (theirs != valid) {
      // nlohmann refuses numbers that overflow a double; the reader keeps their text.
      bool overflow = false;
      try {
        (void)nlohmann::json::parse(text);
      } catch (const nlohmann::json::out_of_range& e) {
        overflow = e.id == 406;
      } catch (...) {
      }
      if (!overflow)
        fail(valid ? "reader accepts what nlohmann refuses"
                   : "reader refuses what nlohmann accepts");
    }
  }

  if (!valid) return;
  std::string c = base::json::compact(text);
  CHECK(base::json::isValid(c));
  CHECK(htmlSafe(c));
  CHECK(base::json::compact(c) == c);
  if (comparable) {
    try {
      CHECK(nlohmann::json::parse(text) == nlohmann::json::parse(c));
    } catch (const nlohmann::json::out_of_range&) {
    }
  }
}

// "METHOD TARGET\nName: value\n...\n\nbody" → a request as the server makes it.
constexpr const char* kAddress = "127.0.0.1:47928";

app::Request toRequest(std::string_view in) {
  app::Request req;
  std::size_t eol = in.find('\n');
  std::string_view line = in.substr(0, eol);
  in = eol == std::string_view::npos ? std::string_view() : in.substr(eol + 1);
  std::size_t sp = line.find(' ');
  req.method = std::string(line.substr(0, sp));
  req.target = sp == std::string_view::npos ? "/" : std::string(line.substr(sp + 1));
  req.host = kAddress;
  bool sawToken = false;
  while (!in.empty()) {
    eol = in.find('\n');
    line = in.substr(0, eol);
    in = eol == std::string_view::npos ? std::string_view() : in.substr(eol + 1);
    if (line.empty()) break;
    std::size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
    if (name == "Host") req.host = std::string(value);
    if (name == "X-Token" && !sawToken) req.token = std::string(value), sawToken = true;
    if (name == "X-Over") req.bodyOverLimit = true;
  }
  std::size_t q = req.target.find('?');
  req.path = req.target.substr(0, q);
  if (q != std::string::npos) req.query = req.target.substr(q + 1);
  if (kAvoided.contains(req.path)) req.path = "/api/link";
  if (!req.bodyOverLimit) req.body = std::string(in);
  return req;
}

void checkReply(const app::Request& req, const app::Response& res) {
  static const std::set<int> kStatuses = {200, 204, 400, 403, 404, 405};
  CHECK(kStatuses.contains(res.status));
  std::string_view type;
  for (auto& [name, value] : res.headers)
    if (name == "Content-Type") type = value;
  if (res.status == 204) CHECK(res.body.empty());
  if (res.status == 403) CHECK(res.body == "forbidden\n");
  if (res.status == 405) CHECK(res.body == "method\n");
  if (type.starts_with("application/json")) {
    CHECK(!res.body.empty() && res.body.back() == '\n');
    std::string_view value(res.body.data(), res.body.size() - 1);
    CHECK(base::json::isValid(value));
    CHECK(htmlSafe(value));
    CHECK(res.status == 200 || res.status == 400);
    CHECK(nlohmann::json::accept(value));
  }
  if (res.status == 400 && req.path.starts_with("/api/"))
    CHECK(type.starts_with("application/json"));
}

const app::Front* gFront = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A throw-away home, and no programs to start.
  auto home = std::filesystem::temp_directory_path() /
              ("front_fuzz_home_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("PATH", "/nonexistent", 1);
  // An empty run token: requests without X-Token pass the envelope and reach the routes.
  static app::Host host("", kAddress, [] {});
  static app::Services services(host,
                                app::Folders{.config = home / "data",
                                             .local = home / "cache",
                                             .documents = [home] { return home / "Documents"; }},
                                news::FeedConfig{.versionUrl = "https://127.0.0.1:1/version.json",
                                                 .adsUrl = "https://127.0.0.1:1/ads.json",
                                                 .siteRoot = "https://korvid.example/",
                                                 .caFile = {},
                                                 .version = "1.0.0"});
  static app::Front front(services);
  gFront = &front;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  app::Request req = toRequest(in);
  checkJson(req.body);
  app::Response res = gFront->handle(req);
  checkReply(req, res);
  return 0;
}
