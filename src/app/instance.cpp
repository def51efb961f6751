// The single-instance protocol between two copies of the program.
#include "app/instance.h"

#include "app/client.h"
#include "app/config.h"

namespace app {
namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isVersionChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }
bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string firstMatch(std::string_view text, std::string_view prefix, bool (*allowed)(char)) {
  for (std::size_t at = text.find(prefix); at != std::string_view::npos;
       at = text.find(prefix, at + 1)) {
    std::size_t i = at + prefix.size();
    std::size_t j = i;
    while (j < text.size() && allowed(text[j])) ++j;
    if (j > i && j < text.size() && text[j] == '"') return std::string(text.substr(i, j - i));
  }
  return {};
}

RunningCopy probeRunning(const std::string& address) {
  auto page = fetchLocal(address, LocalRequest{});
  if (!page) return {};
  std::string app = firstMatch(*page, "data-app=\"", isLetter);
  if (app.empty() || app != kAppId) return {};
  RunningCopy r;
  r.sameApp = true;
  r.version = firstMatch(*page, "data-version=\"", isVersionChar);
  r.token = firstMatch(*page, "var TOKEN = \"", isLowerHex);
  return r;
}

void askToQuit(const std::string& address, const std::string& token) {
  LocalRequest req;
  req.method = "POST";
  req.target = "/api/quit";
  req.headers = {{"X-Token", token}, {"Content-Type", "application/json"}};
  req.body = "{}";
  req.maxBody = 4096;
  fetchLocal(address, req);
}

}  // namespace app
