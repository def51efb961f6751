// The idle watch: the host ends by itself once no window has asked for
// anything for a while, unless work that must finish is running.
#pragma once

#include <chrono>
#include <functional>

namespace app {

class Host;

inline constexpr auto kIdleLimit = std::chrono::seconds(45);
inline constexpr auto kWatchPeriod = std::chrono::seconds(5);
// A tick this much later than the one before it means that the computer slept
// or the process was held (a laptop's lid, connected standby, a debugger):
// the windows were held as well, so they get a whole count to call again.
inline constexpr auto kLateTick = 3 * kWatchPeriod;

// Whether a host idle for `idle`, busy or not, should end now.
bool idleTooLong(std::chrono::nanoseconds idle, bool busy);

// The watch's decisions, one tick at a time, apart from its thread and clocks.
class IdleWatch {
 public:
  // Reads a clock that goes on while the computer sleeps.
  using ElapsedClock = std::function<std::chrono::nanoseconds()>;

  IdleWatch(Host& host, ElapsedClock elapsed);
  // One look, due kWatchPeriod after the previous one (or the start): true
  // when the host should end now. A late tick restarts the idle count instead.
  bool tick();

 private:
  Host& host_;
  ElapsedClock elapsed_;
  std::chrono::nanoseconds lastTick_;
};

// Starts the watch on its own thread: every kWatchPeriod it ticks, and calls
// `exit` once a tick says so.
void startIdleWatch(Host& host, std::function<void()> exit);

}  // namespace app
