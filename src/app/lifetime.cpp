// Start-up, the single-instance protocol between two copies, and the idle watch.
#include "app/lifetime.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/client.h"
#include "app/config.h"
#include "app/front.h"
#include "app/launch.h"
#include "app/server.h"
#include "platform/platform.h"

namespace app {
namespace {

using Clock = std::chrono::steady_clock;

std::string gToken;
std::string gAddress;

std::mutex gActivityLock;
Clock::time_point gLastSeen = Clock::now();

std::mutex gBusyLock;
int gBusy = 0;

constexpr auto kIdleLimit = std::chrono::seconds(45);
constexpr auto kWatchPeriod = std::chrono::seconds(5);

[[noreturn]] void exitNow() { std::_Exit(0); }

struct ProbeResult {
  bool sameApp = false;
  std::string version;
  std::string token;
};

// The group of the first match of prefix + [allowed]+ + '"' in text, or empty.
// (A hand-written matcher: the page may be 8 MiB of anything.)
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

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isVersionChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }
bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Asks whoever holds the address what it is.
ProbeResult running(const std::string& address) {
  auto page = fetchLocal(address, LocalRequest{});
  if (!page) return {};
  std::string app = firstMatch(*page, "data-app=\"", isLetter);
  if (app.empty() || app != kAppId) return {};
  ProbeResult r;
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

std::string addressOf(int port) { return "127.0.0.1:" + std::to_string(port); }

[[noreturn]] void watchWindows() {
  for (;;) {
    std::this_thread::sleep_for(kWatchPeriod);
    Clock::duration idle;
    {
      std::lock_guard lock(gActivityLock);
      idle = Clock::now() - gLastSeen;
    }
    if (idle > kIdleLimit && !busy()) exitNow();
  }
}

}  // namespace

std::string randomHex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  if (!platform::randomBytes(buf.data(), buf.size())) {
    // Without a secure source there is no safe token to hand out.
    platform::messageBox("התוכנה לא הצליחה להיפתח. נסו להפעיל מחדש את המחשב.", std::string(kTitle));
    exitNow();
  }
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : buf) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string newToken() { return randomHex(24); }

const std::string& runToken() { return gToken; }
const std::string& listenAddress() { return gAddress; }
std::string baseUrl() { return "http://" + gAddress; }

void seen() {
  std::lock_guard lock(gActivityLock);
  gLastSeen = Clock::now();
}

void setBusy(int delta) {
  std::lock_guard lock(gBusyLock);
  gBusy += delta;
}

bool busy() {
  std::lock_guard lock(gBusyLock);
  return gBusy > 0;
}

void addLifetimeRoutes(Routes& routes, ExitAction exitAction) {
  routes.api("/api/quit", false, [exitAction](const Request&) -> ApiResult {
    std::thread([exitAction] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      exitAction();
    }).detach();
    return std::nullopt;
  });
  routes.api("/api/ping", false, [](const Request&) -> ApiResult { return std::nullopt; });
  routes.page("/alive", [](const Request&) { return noContent(); });
}

int run() {
  gToken = newToken();
  seen();

  gAddress = addressOf(kDefaultPort);
  auto listener = Listener::bind("127.0.0.1", kDefaultPort);
  if (!listener) {
    ProbeResult other = running(gAddress);
    if (other.sameApp && other.version == kVersion) {
      openApp("http://" + gAddress + "/", 1400, 900, true);
      return 0;
    }
    if (other.sameApp && !other.token.empty()) {
      askToQuit(gAddress, other.token);
      for (int attempt = 0; attempt < 40 && !listener; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        listener = Listener::bind("127.0.0.1", kDefaultPort);
      }
    }
    if (!listener) {
      listener = Listener::bind("127.0.0.1", 0);
      if (!listener) {
        platform::messageBox("התוכנה לא הצליחה להיפתח. נסו להפעיל מחדש את המחשב.",
                             std::string(kTitle));
        return 0;
      }
      gAddress = addressOf(listener->port());
    }
  }

  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    openApp(baseUrl() + "/", 1400, 900, true);
  }).detach();

  Front front([] { exitNow(); });
  std::thread(watchWindows).detach();
  listener->serve(front);
  return 0;
}

}  // namespace app
