// The request front and the route table, on a whole host made on a temporary
// folder: the Host rule, the envelope, the table's rows, and a save that goes
// through the front to the folder and back.
#include "app/front.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "app/routes.h"
#include "platform/files.h"
#include "support/files.h"
#include "support/test_host.h"

namespace app {
namespace {

using testing_support::slurp;
using testing_support::TestHost;

nlohmann::json parsed(const Response& res) {
  return nlohmann::json::parse(res.body, nullptr, false);
}

TEST(RouteTable, EveryRowIsWholeAndItsGuardMatchesItsPath) {
  std::set<std::string_view> paths;
  for (const Route& route : routeTable()) {
    EXPECT_TRUE(paths.insert(route.path).second) << "twice: " << route.path;
    const bool api = route.path.starts_with("/api/");
    EXPECT_EQ(route.guard, api ? Guard::Envelope : Guard::Page) << route.path;
    if (route.guard == Guard::Envelope) {
      EXPECT_TRUE(std::holds_alternative<ApiHandler>(route.handler)) << route.path;
      EXPECT_NE(std::get<ApiHandler>(route.handler), nullptr) << route.path;
      EXPECT_EQ(route.methods, "GET POST") << route.path;
    } else {
      EXPECT_TRUE(std::holds_alternative<PageHandler>(route.handler)) << route.path;
      EXPECT_NE(std::get<PageHandler>(route.handler), nullptr) << route.path;
      EXPECT_EQ(route.methods, "*") << route.path;
    }
    EXPECT_EQ(findRoute(route.path), &route);
  }
  EXPECT_TRUE(paths.contains("/"));
  EXPECT_EQ(findRoute("/api/nothing"), nullptr);
  EXPECT_EQ(findRoute("/api/data/"), nullptr);
}

// The route reference names every route of the table, and no other, and says
// "No body." exactly for the routes that are not handed one.
TEST(RouteTable, TheReferenceDescribesEveryRoute) {
  const std::string doc = testing_support::sourceFile("docs/api.md");
  ASSERT_FALSE(doc.empty());
  std::set<std::string> documented;
  const std::regex heading(R"(### `([^`]+)`\n(No body\.)?)");
  for (std::sregex_iterator it(doc.begin(), doc.end(), heading), end; it != end; ++it) {
    const std::string path = (*it)[1];
    documented.insert(path);
    const Route* route = findRoute(path);
    ASSERT_NE(route, nullptr) << "documented but not a route: " << path;
    EXPECT_EQ((*it)[2].matched, route->body == Body::None) << path;
  }
  for (const Route& route : routeTable())
    EXPECT_TRUE(documented.contains(std::string(route.path))) << "not documented: " << route.path;
}

TEST(RouteTable, MethodsAreComparedExactly) {
  const Route* api = findRoute("/api/ping");
  const Route* page = findRoute("/alive");
  ASSERT_TRUE(api && page);
  for (const char* m : {"GET", "POST"}) EXPECT_TRUE(allowsMethod(*api, m)) << m;
  for (const char* m : {"post", "PUT", "HEAD", "", "GET POST", "GE"})
    EXPECT_FALSE(allowsMethod(*api, m)) << m;
  for (const char* m : {"GET", "DELETE", "post", ""}) EXPECT_TRUE(allowsMethod(*page, m)) << m;
}

TEST(Front, GuardsInOrder) {
  TestHost host;
  struct Case {
    const char* what;
    std::string method, host, path, token;
    int status;
    std::string body;  // the start of the reply body
  } cases[] = {
      {"another host", "GET", "localhost:47928", "/", host.token(), 403, "forbidden\n"},
      {"another port", "POST", "127.0.0.1:1", "/api/ping", host.token(), 403, "forbidden\n"},
      {"unknown path", "GET", "", "/nothing", "", 404, "404 page not found\n"},
      {"unknown api path", "POST", "", "/api/nothing", host.token(), 404, "404 page not found\n"},
      {"no token", "POST", "", "/api/ping", "", 403, "forbidden\n"},
      {"a wrong token", "POST", "", "/api/ping", host.token() + "0", 403, "forbidden\n"},
      {"token before method", "PUT", "", "/api/ping", "", 403, "forbidden\n"},
      {"a method not so written", "post", "", "/api/ping", host.token(), 405, "method\n"},
      {"another method", "DELETE", "", "/api/ping", host.token(), 405, "method\n"},
      {"the envelope", "GET", "", "/api/ping", host.token(), 200, "{\"ok\":true}\n"},
      {"a page, any method", "DELETE", "", "/alive", "", 204, ""},
      {"the main page is a row", "GET", "", "/", "", 200, "<!doctype html>"},
  };
  for (const auto& c : cases) {
    Request req;
    req.method = c.method;
    req.host = c.host;
    req.path = c.path;
    req.token = c.token;
    const Response res = host.send(req);
    EXPECT_EQ(res.status, c.status) << c.what;
    EXPECT_TRUE(res.body.starts_with(c.body)) << c.what << ": " << res.body.substr(0, 80);
  }
}

TEST(Front, TheMainPageCarriesThisHostsToken) {
  TestHost one, two;
  const Response a = one.get("/"), b = two.get("/");
  EXPECT_NE(a.body.find("var TOKEN = \"" + one.token() + "\""), std::string::npos);
  EXPECT_NE(b.body.find("var TOKEN = \"" + two.token() + "\""), std::string::npos);
  EXPECT_NE(one.token(), two.token());
}

// A save, the state, the backups and the terms, all through the front, and all
// of it in the host's own folder.
TEST(Front, DocumentsLiveInTheHostsFolder) {
  TestHost host;
  const std::string doc = R"({"v":1,"n":1.50,"t":"<b>"})";
  EXPECT_EQ(host.post("/api/data", "  " + doc + "\n").body, "{\"ok\":true}\n");
  EXPECT_EQ(slurp(host.folders().config / "data.json"), doc);
  EXPECT_EQ(host.post("/api/draft", R"({"d":2} trailing)").status, 200);
  EXPECT_EQ(slurp(host.folders().config / "draft.json"), R"({"d":2})");
  EXPECT_EQ(host.post("/api/accept").status, 200);

  const Response state = host.post("/api/state");
  ASSERT_EQ(state.status, 200);
  // The documents pass through as stored: the number keeps its text.
  EXPECT_NE(state.body.find(R"("data":{"v":1,"n":1.50,"t":"\u003cb\u003e"})"), std::string::npos)
      << state.body;
  const auto reply = parsed(state);
  EXPECT_EQ(reply["prefs"]["accepted"], true);
  EXPECT_EQ(reply["draft"]["d"], 2);
  EXPECT_EQ(reply["folder"], "Pelmora");
  EXPECT_EQ(reply["docs"], (host.folders().documents() / "Pelmora").string());

  const auto backups = parsed(host.post("/api/backups"));
  ASSERT_EQ(backups.size(), 1u);
  const std::string day = backups[0]["day"];
  EXPECT_EQ(backups[0]["size"], doc.size());
  EXPECT_EQ(host.post("/api/backupread", R"({"day":")" + day + R"("})").body,
            R"({"v":1,"n":1.50,"t":"\u003cb\u003e"})"
            "\n");
  const auto missing = host.post("/api/backupread", R"({"day":"1999-01-01"})");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(parsed(missing)["error"], "לא נמצא");

  const auto broken = host.post("/api/data", "{\"v\":");
  EXPECT_EQ(broken.status, 400);
  EXPECT_EQ(parsed(broken)["error"], "המידע שנשלח לא תקין");
  EXPECT_EQ(slurp(host.folders().config / "data.json"), doc);
}

// Two hosts side by side keep apart: nothing of one is seen by the other.
TEST(Front, TwoHostsShareNothing) {
  TestHost one, two;
  ASSERT_EQ(one.post("/api/data", R"({"who":1})").status, 200);
  EXPECT_EQ(parsed(one.post("/api/state"))["data"]["who"], 1);
  EXPECT_TRUE(parsed(two.post("/api/state"))["data"].is_null());
  EXPECT_EQ(
      two
          .send(Request{
              .method = "POST", .host = one.address(), .path = "/api/state", .token = one.token()})
          .status,
      403);
}

}  // namespace
}  // namespace app
