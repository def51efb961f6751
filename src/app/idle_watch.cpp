// The idle watch on its own thread.
#include "app/idle_watch.h"

#include <thread>

#include "app/host.h"

namespace app {

bool idleTooLong(std::chrono::steady_clock::duration idle, bool busy) {
  return idle > kIdleLimit && !busy;
}

void startIdleWatch(const Host& host, std::function<void()> exit) {
  std::thread([&host, exit = std::move(exit)] {
    for (;;) {
      std::this_thread::sleep_for(kWatchPeriod);
      if (idleTooLong(host.idle(), host.busy())) exit();
    }
  }).detach();
}

}  // namespace app
