// The feed against a real local HTTPS server (Node, with a certificate made by
// openssl for this run and trusted through the feed's CA file): what one GET
// accepts and refuses, what the reply says, the cache, and the news routes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "app/config.h"
#include "app/http.h"
#include "base/sha256.h"
#include "news/feed.h"
#include "platform/files.h"
#include "platform/https.h"
#include "support/files.h"
#include "support/test_host.h"

namespace news {
namespace {

namespace fs = std::filesystem;

// The test server. Paths: /f/NAME serves files/NAME (404 when missing);
// /status/N answers N; /hop/N/NAME redirects N times, then to /f/NAME; /to-http
// redirects to a plain-http server that counts its hits; /big is a 2 MiB
// document; /padded is a small document followed by 2 MiB of spaces; /slow
// trickles a document for 30 s; /__stats reports request counts and headers.
constexpr const char* kServer = R"JS(
'use strict';
const https = require('https'), http = require('http'), fs = require('fs'), path = require('path');
const dir = process.argv[2];
const counts = {}, heads = {};
let plainHits = 0, idle;
const touch = () => { clearTimeout(idle); idle = setTimeout(() => process.exit(0), 120000); };
const plain = http.createServer((q, s) => { plainHits++; s.end('{"version":"9.9.9"}'); });
plain.listen(0, '127.0.0.1', () => {
  const plainPort = plain.address().port;
  const srv = https.createServer({
    key: fs.readFileSync(path.join(dir, 'key.pem')),
    cert: fs.readFileSync(path.join(dir, 'cert.pem')),
  }, (q, s) => {
    touch();
    const p = new URL(q.url, 'https://x').pathname;
    if (p === '/__stats') return s.end(JSON.stringify({ counts, heads, plainHits }));
    if (p === '/__quit') { s.end('{}'); setTimeout(() => process.exit(0), 20); return; }
    counts[p] = (counts[p] || 0) + 1;
    heads[p] = q.headers;
    let m;
    if ((m = /^\/f\/(.+)$/.exec(p))) {
      const f = path.join(dir, 'files', m[1]);
      if (!fs.existsSync(f)) { s.statusCode = 404; return s.end('{"version":"9.9.9"}'); }
      return s.end(fs.readFileSync(f));
    }
    if ((m = /^\/status\/(\d+)$/.exec(p))) {
      s.statusCode = +m[1];
      return s.end('{"version":"9.9.9"}');
    }
    if ((m = /^\/hop\/(\d+)\/(.+)$/.exec(p))) {
      const n = +m[1];
      s.statusCode = 302;
      s.setHeader('location', n > 1 ? `/hop/${n - 1}/${m[2]}` : `/f/${m[2]}`);
      return s.end();
    }
    if (p === '/to-http') {
      s.statusCode = 302;
      s.setHeader('location', `http://127.0.0.1:${plainPort}/version.json`);
      return s.end();
    }
    if (p === '/big') return s.end(JSON.stringify({ version: '2.0.0', notes: 'x'.repeat(2 << 20) }));
    if (p === '/padded') return s.end('{"version":"3.0.0"}' + ' '.repeat(2 << 20));
    if (p === '/slow') {
      s.writeHead(200);
      s.write('{"version":"2.0.0","notes":"');
      const t = setInterval(() => s.write('x'), 500);
      s.on('close', () => clearInterval(t));
      setTimeout(() => { clearInterval(t); s.end('"}'); }, 30000);
      return;
    }
    s.statusCode = 404;
    s.end();
  });
  srv.listen(0, '127.0.0.1', () => {
    fs.writeFileSync(path.join(dir, 'port.tmp'), String(srv.address().port));
    fs.renameSync(path.join(dir, 'port.tmp'), path.join(dir, 'port'));
  });
  touch();
});
)JS";

using testing_support::slurp;
using testing_support::spit;

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

class FeedServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing_support::TempDir("feed");
    dir_ = folder_->path();
    fs::create_directories(dir_ / "files");
    // Built by appending: g++ 12 at -O3 misreads "'" + string + "'" as an
    // overlapping copy (-Wrestrict).
    std::string d = "'";
    d += dir_.string();
    d += '\'';
    spit(dir_ / "leaf.ext",
         "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
    const std::string quiet = " >/dev/null 2>&1";
    ASSERT_TRUE(run("cd " + d +
                    " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                    " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Feed test CA'" +
                    quiet));
    ASSERT_TRUE(run("cd " + d +
                    " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                    " -keyout key.pem -out leaf.csr -subj '/CN=127.0.0.1'" +
                    quiet));
    ASSERT_TRUE(run("cd " + d +
                    " && openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                    " -out cert.pem -days 2 -extfile leaf.ext" +
                    quiet));
    spit(dir_ / "server.js", kServer);
    server_ = new std::thread([d] { std::system(("node " + d + "/server.js " + d).c_str()); });
    for (int i = 0; i < 200 && !fs::exists(dir_ / "port"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(dir_ / "port")) << "the test server did not start";
    base_ = "https://127.0.0.1:" + slurp(dir_ / "port");
    ca_ = (dir_ / "ca.pem").string();
  }

  static void TearDownTestSuite() {
    if (server_) {
      (void)get("/__quit");
      server_->join();
      delete server_;
      server_ = nullptr;
    }
    delete folder_;
    folder_ = nullptr;
  }

  static std::expected<platform::HttpsReply, std::string> get(const std::string& path) {
    platform::HttpsGet req;
    req.url = base_ + path;
    req.caFile = ca_;
    return platform::httpsGet(req);
  }

  static nlohmann::json stats() {
    auto reply = get("/__stats");
    if (!reply) return nlohmann::json::object();
    return nlohmann::json::parse(reply->body, nullptr, false);
  }

  static int hits(const std::string& path) {
    const auto s = stats();
    return s["counts"].contains(path) ? s["counts"][path].get<int>() : 0;
  }

  // Serves `bytes` at /f/NAME.
  static void serve(const std::string& name, std::string_view bytes) {
    spit(dir_ / "files" / name, bytes);
  }

  static FeedConfig config(const std::string& versionName, const std::string& adsName) {
    return FeedConfig{.versionUrl = base_ + "/f/" + versionName,
                      .adsUrl = base_ + "/f/" + adsName,
                      .siteRoot = "https://site.example/",
                      .caFile = ca_,
                      .version = "1.0.0"};
  }

  static inline testing_support::TempDir* folder_ = nullptr;
  static inline fs::path dir_;
  static inline std::thread* server_ = nullptr;
  static inline std::string base_;
  static inline std::string ca_;
};

TEST_F(FeedServer, GetJSONTakesOnlyAWholeFirstValueFromAnHttps200) {
  serve("ok.json", "{\"a\": [1, 2]}  {\"more\":1}");
  serve("empty.json", "");
  serve("cut.json", "{\"version\":\"2.0");
  struct Case {
    std::string path;
    bool ok;
    std::string value;
  } cases[] = {
      {"/f/ok.json", true, "{\"a\": [1, 2]}"},
      {"/f/empty.json", false, ""},
      {"/f/cut.json", false, ""},
      {"/f/missing.json", false, ""},  // 404 with a JSON body
      {"/status/500", false, ""},
      {"/status/204", false, ""},
      {"/status/304", false, ""},
      {"/hop/10/ok.json", true, "{\"a\": [1, 2]}"},  // ten redirects are followed
      {"/hop/11/ok.json", false, ""},
      {"/big", false, ""},                           // cut at 1 MiB, so not whole
      {"/padded", true, "{\"version\":\"3.0.0\"}"},  // over 1 MiB, but whole within it
      {"/to-http", false, ""},
  };
  for (const auto& c : cases) {
    const auto got = getJSON(base_ + c.path, ca_);
    EXPECT_EQ(got.has_value(), c.ok) << c.path << ": " << (got ? *got : got.error());
    if (got && c.ok) {
      EXPECT_EQ(*got, c.value) << c.path;
    }
  }
  // The redirect to plain http was never followed.
  EXPECT_EQ(stats()["plainHits"], 0);
}

TEST_F(FeedServer, GetJSONChecksTheCertificate) {
  serve("trust.json", "{}");
  const auto trusted = getJSON(base_ + "/f/trust.json", ca_);
  EXPECT_TRUE(trusted.has_value());
  // The system's store does not know the test authority.
  const auto untrusted = getJSON(base_ + "/f/trust.json");
  EXPECT_FALSE(untrusted.has_value());
}

TEST_F(FeedServer, GetJSONSendsNoCacheAndNoIdentity) {
  serve("headers.json", "{}");
  ASSERT_TRUE(getJSON(base_ + "/f/headers.json", ca_).has_value());
  const auto h = stats()["heads"]["/f/headers.json"];
  EXPECT_EQ(h.value("cache-control", ""), "no-cache");
  EXPECT_FALSE(h.contains("user-agent")) << h.dump();
  EXPECT_FALSE(h.contains("cookie")) << h.dump();
}

TEST_F(FeedServer, GetJSONGivesUpOnASlowServerAtEightSeconds) {
  // The server keeps sending a byte every half second for 30 s: only an overall
  // limit ends this, a limit per read never would.
  const auto got = getJSON(base_ + "/slow", ca_);
  EXPECT_FALSE(got.has_value());
}

// Today and yesterday on the local calendar, as YYYY-MM-DD.
std::pair<std::string, std::string> todayAndYesterday() {
  const std::string today = platform::localDate();
  const std::chrono::year_month_day ymd{std::chrono::year(std::stoi(today.substr(0, 4))),
                                        std::chrono::month(std::stoi(today.substr(5, 2))),
                                        std::chrono::day(std::stoi(today.substr(8, 2)))};
  const std::chrono::year_month_day y{std::chrono::sys_days(ymd) - std::chrono::days(1)};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(y.year()),
                static_cast<unsigned>(y.month()), static_cast<unsigned>(y.day()));
  return {today, text};
}

TEST_F(FeedServer, TheReplyFromTheSitesFiles) {
  const auto [today, yesterday] = todayAndYesterday();
  serve("v-newer-http.json", R"({"version":"1.0.1","url":"http://dl.example/setup.exe"})");
  serve("v-newer.json", R"({"Version":"1.2.0","URL":"https://dl.example/s.exe","notes":"n"})");
  serve("v-bare.json", R"({"other":"x"})");
  serve("v-bad.json", R"({"version":120})");
  serve("a-none.json", R"({"ads":[]})");
  serve("a-one.json", R"({"title":"Sale","body":"Half price"})");
  serve("a-until.json", R"({"ads":[{"id":"t","text":"today","until":")" + today +
                            R"("},{"id":"y","text":"yesterday","until":")" + yesterday + R"("}]})");
  serve("a-link.json",
        R"({"ads":[{"id":" 7 ","text":"x","link":"http://a.example/","linkText":"More"},)"
        R"({"id":7,"text":"y","link":"https://a.example/"}]})");
  struct Case {
    std::string version, ads, reply;
  } cases[] = {
      {"v-newer-http.json", "a-none.json",
       R"({"latest":"1.0.1","url":"https://site.example/","newer":true,"ads":[]})"},
      {"v-newer.json", "a-none.json",
       R"({"latest":"1.2.0","url":"https://dl.example/s.exe","notes":"n","newer":true,"ads":[]})"},
      {"v-bare.json", "a-one.json",
       R"({"latest":"","url":"https://site.example/","newer":false,)"
       R"("ads":[{"id":"Sale|Half price","title":"Sale","text":"Half price"}]})"},
      {"v-bad.json", "a-until.json",
       R"({"latest":"","url":"","newer":false,"ads":[{"id":"t","text":"today","until":")" + today +
           R"("}],"error":true})"},
      {"missing.json", "a-link.json",
       R"({"latest":"","url":"","newer":false,"ads":[{"id":"7","text":"x","label":"More"},)"
       R"({"id":"7","text":"y","link":"https://a.example/"}],"error":true})"},
      {"v-bare.json", "missing.json",
       R"({"latest":"","url":"https://site.example/","newer":false,"ads":[]})"},
  };
  for (const auto& c : cases) {
    Feed feed(config(c.version, c.ads));
    EXPECT_EQ(newsJson(feed.fetchNews()), c.reply) << c.version << " + " << c.ads;
  }
}

TEST_F(FeedServer, OnePairOfRequestsPerThirtyMinutesFailuresIncluded) {
  serve("a-cache.json", R"({"text":"x"})");
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1000));
  Feed feed(config("v-cache-missing.json", "a-cache.json"), [&] { return now; });

  std::vector<std::thread> callers;
  for (int i = 0; i < 6; ++i) callers.emplace_back([&] { EXPECT_TRUE(feed.fetchNews().Error); });
  for (auto& t : callers) t.join();
  EXPECT_EQ(hits("/f/v-cache-missing.json"), 1);
  EXPECT_EQ(hits("/f/a-cache.json"), 1);

  now += std::chrono::minutes(30) - std::chrono::seconds(1);
  serve("v-cache-missing.json", R"({"version":"1.0.0"})");
  EXPECT_TRUE(feed.fetchNews().Error);  // still the cached failure
  EXPECT_EQ(hits("/f/v-cache-missing.json"), 1);

  now += std::chrono::seconds(1);
  EXPECT_FALSE(feed.fetchNews().Error);
  EXPECT_EQ(hits("/f/v-cache-missing.json"), 2);
  EXPECT_EQ(hits("/f/a-cache.json"), 2);
}

TEST_F(FeedServer, AFileThatCannotBeFetchedIsReportedWithItsAddress) {
  serve("a-report.json", R"({"text":"x"})");
  std::vector<std::string> reported;
  FeedConfig c = config("v-report-missing.json", "a-report.json");
  c.report = [&](std::string_view why) { reported.emplace_back(why); };
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1000));
  Feed feed(c, [&] { return now; });
  EXPECT_TRUE(feed.fetchNews().Error);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_TRUE(reported[0].starts_with(base_ + "/f/v-report-missing.json: ")) << reported[0];
  EXPECT_NE(reported[0].find("404"), std::string::npos) << reported[0];
  // The cached failure is not told again; a fetch that works tells nothing.
  EXPECT_TRUE(feed.fetchNews().Error);
  now += kNewsCacheAge;
  serve("v-report-missing.json", R"({"version":"1.0.0"})");
  EXPECT_FALSE(feed.fetchNews().Error);
  EXPECT_EQ(reported.size(), 1u);
}

// The news routes on a whole host front, with the preferences in a folder of
// the test host's own.
class NewsRoutes : public FeedServer {
 protected:
  static nlohmann::json reply(const app::Response& res) {
    return nlohmann::json::parse(res.body, nullptr, false);
  }
  static nlohmann::json newsReply(const testing_support::TestHost& host) {
    return reply(host.post("/api/news"));
  }
  static std::string prefsText(const testing_support::TestHost& host) {
    return slurp(host.folders().config / "prefs.json");
  }
};

// Without the feed the page shows no news; the log says why.
TEST_F(NewsRoutes, AFeedThatCannotBeFetchedLeavesItsCauseInTheLog) {
  testing_support::TestHost host;  // its feed is where nothing answers
  EXPECT_EQ(host.post("/api/news").status, 200);
  const std::string log = slurp(host.folders().config / app::kLogName);
  EXPECT_NE(log.find(" news feed not fetched: https://127.0.0.1:1/version.json: "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" news feed not fetched: https://127.0.0.1:1/ads.json: "), std::string::npos)
      << log;
}

TEST_F(NewsRoutes, ADismissalTakesEffectWhileTheCacheIsFresh) {
  serve("a-seen.json", R"({"ads":[{"id":"a1","text":"one"},{"id":"a2","text":"two"}]})");
  testing_support::TestHost host(config("v-seen.json", "a-seen.json"));

  EXPECT_EQ(newsReply(host)["ads"].size(), 2u);
  const auto seen = host.post("/api/adseen", R"({"ID":"a1"})");
  EXPECT_EQ(seen.status, 200) << seen.body;
  EXPECT_EQ(seen.body, "{\"ok\":true}\n");
  const auto after = newsReply(host);
  ASSERT_EQ(after["ads"].size(), 1u);
  EXPECT_EQ(after["ads"][0]["id"], "a2");
  EXPECT_EQ(hits("/f/a-seen.json"), 1);  // answered from the cache
  EXPECT_EQ(prefsText(host), "{\n \"accepted\": false,\n \"seen\": {\n  \"a1\": true\n }\n}");
}

TEST_F(NewsRoutes, AdSeenBodies) {
  testing_support::TestHost host(config("v-none.json", "a-none.json"));
  const std::string id79(79, 'x'), id80(80, 'y');
  struct Case {
    std::string body;
    bool ok;
  } cases[] = {
      {R"({"id":")" + id80 + R"("})", true},  // marked by its digest
      {R"({"id":""})", true},
      {R"({"id":")" + id79 + R"("})", true},
      {R"({"id":"b"} and more)", true},
      {R"({"id":7})", false},
      {R"({"id":{"x":1}})", false},
      {R"(["b"])", false},
      {"", false},
      {"{\"id\":", false},
  };
  for (const auto& c : cases) {
    const auto r = host.post("/api/adseen", c.body);
    EXPECT_EQ(r.status, c.ok ? 200 : 400) << c.body;
    if (!c.ok) {
      EXPECT_EQ(reply(r)["error"], "המידע שנשלח לא תקין") << c.body;
    }
  }
  EXPECT_EQ(prefsText(host), "{\n \"accepted\": false,\n \"seen\": {\n  \"b\": true,\n  \"sha256:" +
                                 base::sha256Hex(id80) + "\": true,\n  \"" + id79 +
                                 "\": true\n }\n}");
}

TEST_F(NewsRoutes, ALongIdIsDismissedByItsDigest) {
  // 40 Hebrew letters are 80 bytes; "title|text" ids are often longer still.
  const std::string hebrew40 = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "א";
    return s;
  }();
  const std::string titled = "כותרת|" + std::string(200, 'z');
  serve("a-long.json", R"({"ads":[{"id":")" + hebrew40 + R"(","text":"one"},{"id":")" + titled +
                           R"(","text":"two"},{"id":"short","text":"three"}]})");
  testing_support::TestHost host(config("v-long.json", "a-long.json"));
  ASSERT_EQ(newsReply(host)["ads"].size(), 3u);
  for (const auto& id : {hebrew40, titled}) {
    EXPECT_EQ(host.post("/api/adseen", R"({"id":")" + id + R"("})").status, 200);
  }
  const auto after = newsReply(host);
  ASSERT_EQ(after["ads"].size(), 1u);
  EXPECT_EQ(after["ads"][0]["id"], "short");
  const std::string prefs = prefsText(host);
  EXPECT_NE(prefs.find("\"sha256:" + base::sha256Hex(hebrew40) + "\": true"), std::string::npos)
      << prefs;
  EXPECT_EQ(prefs.find(hebrew40), std::string::npos) << "the long id itself is not kept";
}

TEST_F(NewsRoutes, AdSeenSavesEvenWhenNothingIsMarked) {
  testing_support::TestHost host(config("v-none.json", "a-none.json"));
  EXPECT_EQ(host.post("/api/adseen", R"({"id":""})").status, 200);
  EXPECT_EQ(prefsText(host), "{\n \"accepted\": false\n}");
}

}  // namespace
}  // namespace news
