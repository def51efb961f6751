// Process-wide values, the single-instance protocol and the idle watch.
#pragma once

#include <functional>
#include <string>

namespace app {

class Routes;

// The run token: 48 lowercase hex digits from 24 secure random bytes.
std::string newToken();
// n secure random bytes as lowercase hex, high half first.
std::string randomHex(std::size_t bytes);

// Values set before serving begins and only read afterwards.
const std::string& runToken();
const std::string& listenAddress();  // "127.0.0.1:" + port
std::string baseUrl();               // "http://" + listenAddress()

// Activity and busy counters.
void seen();
void setBusy(int delta);
bool busy();

using ExitAction = std::function<void()>;

// Registers /api/quit, /api/ping and /alive.
void addLifetimeRoutes(Routes& routes, ExitAction exitAction);

// The whole start-up sequence; returns the exit code (always 0).
int run();

}  // namespace app
