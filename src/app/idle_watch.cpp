// The idle watch on its own thread.
#include "app/idle_watch.h"

#include <thread>

#include "app/host.h"
#include "platform/platform.h"

namespace app {

bool idleTooLong(std::chrono::nanoseconds idle, bool busy) { return idle > kIdleLimit && !busy; }

IdleWatch::IdleWatch(Host& host, ElapsedClock elapsed)
    : host_(host), elapsed_(std::move(elapsed)), lastTick_(elapsed_()) {}

bool IdleWatch::tick() {
  const auto now = elapsed_();
  const auto gap = now - lastTick_;
  lastTick_ = now;
  if (gap > kLateTick) {
    host_.seen();
    return false;
  }
  return idleTooLong(host_.idle(), host_.busy());
}

void startIdleWatch(Host& host, std::function<void()> exit) {
  std::thread([&host, exit = std::move(exit)] {
    IdleWatch watch(host, platform::elapsedTime);
    for (;;) {
      std::this_thread::sleep_for(kWatchPeriod);
      if (watch.tick()) exit();
    }
  }).detach();
}

}  // namespace app
