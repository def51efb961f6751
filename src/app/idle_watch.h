// The idle watch: the host ends by itself once no window has asked for
// anything for a while, unless work that must finish is running.
#pragma once

#include <chrono>
#include <functional>

namespace app {

class Host;

inline constexpr auto kIdleLimit = std::chrono::seconds(45);
inline constexpr auto kWatchPeriod = std::chrono::seconds(5);

// Whether a host idle for `idle`, busy or not, should end now.
bool idleTooLong(std::chrono::steady_clock::duration idle, bool busy);

// Starts the watch on its own thread: every kWatchPeriod it looks at the host
// and calls `exit` once idleTooLong says so.
void startIdleWatch(const Host& host, std::function<void()> exit);

}  // namespace app
