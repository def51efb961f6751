// The main page, the heartbeat of open windows, and the host's own commands.
#include <chrono>
#include <thread>

#include "app/route_handlers.h"
#include "app/services.h"

namespace app::handlers {

Response mainPage(Services& s, const Request&) { return pageReply(s.mainPage); }

Response alive(Services&, const Request&) { return noContent(); }

ApiResult ping(Services&, const Request&) { return std::nullopt; }

// Answers first, then ends the program, so that the caller sees the reply.
ApiResult quit(Services& s, const Request&) {
  std::thread([&host = s.host] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    host.quit();
  }).detach();
  return std::nullopt;
}

}  // namespace app::handlers
