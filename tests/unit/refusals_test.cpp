// What the host turns away leaves a line in the log: each cause at most once a
// minute with the count of those left out, causes counted apart, the count of
// the last minute written at the end; the front's refusals say why, never with
// the token that was sent.
#include "app/refusals.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

#include "app/config.h"
#include "app/front.h"
#include "support/files.h"
#include "support/test_host.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::slurp;
using testing_support::TempDir;
using testing_support::TestHost;

// The events of the log, without their time stamps.
std::vector<std::string> events(const fs::path& file) {
  std::vector<std::string> out;
  std::istringstream in(slurp(file));
  static const std::regex stamp(R"(^\S+Z )");
  for (std::string l; std::getline(in, l);) out.push_back(std::regex_replace(l, stamp, ""));
  return out;
}

TEST(Refusals, OneLinePerCauseAndMinuteWithTheCountLeftOut) {
  TempDir dir;
  store::Log log(dir / "events.log");
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  {
    Refusals refusals(log, [&] { return now; });
    refusals.note(Refusal::WrongHost, "Host \"a\"");
    for (int i = 0; i < 500; ++i) refusals.note(Refusal::WrongHost, "Host \"b\"");
    // Another cause is not held back by the first one's flood.
    refusals.note(Refusal::NoToken, "/api/data without the run token");
    now += 59s;
    refusals.note(Refusal::WrongHost, "Host \"c\"");
    now += 1s;  // a minute after the first line
    refusals.note(Refusal::WrongHost, "Host \"d\"");
    refusals.note(Refusal::WrongHost, "Host \"e\"");
    now += 10min;
    refusals.note(Refusal::Failed, "\"/api/docx\" failed on its way");
    // Going away: what was left out since the last line of its cause is told.
  }
  EXPECT_EQ(
      events(log.file()),
      (std::vector<std::string>{
          "refused: Host \"a\"",
          "refused: /api/data without the run token",
          "refused: Host \"d\" (501 more requests with another Host since the last such line)",
          "dropped: \"/api/docx\" failed on its way",
          "refused: 1 more requests with another Host since the last such line",
      }));
}

TEST(Refusals, TextsFromARequestAreQuotedAndCut) {
  EXPECT_EQ(quotedCut("127.0.0.1:80"), "\"127.0.0.1:80\"");
  EXPECT_EQ(quotedCut(std::string(120, 'h')), "\"" + std::string(120, 'h') + "\"");
  EXPECT_EQ(quotedCut(std::string(5000, 'h')), "\"" + std::string(120, 'h') + "...\"");
  EXPECT_EQ(quotedCut("abcdef", 3), "\"abc...\"");
}

// Through the front, as a window (or something else) sends them.
TEST(Refusals, TheFrontsRefusalsSayWhyAndNeverHoldTheTokenSent) {
  TestHost host;
  const std::string nearToken = host.token().substr(0, host.token().size() - 1) + "x";
  struct Case {
    std::string host, path, token;
  } cases[] = {
      {"evil.example:47928", "/", ""},
      {"", "/api/state", ""},
      {"", "/api/data", nearToken},
      {"", "/api/data", "a token of another run"},
  };
  for (const auto& c : cases) {
    Request req;
    req.method = "POST";
    req.host = c.host;
    req.path = c.path;
    req.token = c.token;
    EXPECT_EQ(host.send(req).status, 403) << c.path;
  }
  const fs::path file = host.folders().config / kLogName;
  EXPECT_EQ(events(file),
            (std::vector<std::string>{
                "refused: Host \"evil.example:47928\" is not " + host.address() + " (\"POST /\")",
                "refused: /api/state without the run token",
                "refused: /api/data with another token",
            }));
  const std::string text = slurp(file);
  EXPECT_EQ(text.find(nearToken), std::string::npos);
  EXPECT_EQ(text.find("another run"), std::string::npos);
  EXPECT_EQ(text.find(host.token()), std::string::npos);
}

}  // namespace
}  // namespace app
