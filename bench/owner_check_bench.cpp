// The cost of the owner check that every new connection passes: one lookup of
// the peer's socket in the system's table, with few and with many other
// connections open (the table is read whole). Prints one figure a line.
// Run: cmake --build build/linux --target owner_check_bench && build/linux/owner_check_bench
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace {

int listenLoopback(sockaddr_in& addr) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t n = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &n);
  listen(fd, 4096);
  return fd;
}

// A connected pair: the client's descriptor and the accepted one.
std::pair<int, int> connectPair(int listener, const sockaddr_in& addr) {
  int c = socket(AF_INET, SOCK_STREAM, 0);
  connect(c, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  int s = accept(listener, nullptr, nullptr);
  return {c, s};
}

}  // namespace

int main() {
  sockaddr_in addr;
  int listener = listenLoopback(addr);
  std::vector<int> open;
  for (int others : {0, 300, 1000}) {
    while (static_cast<int>(open.size()) < others * 2) {
      auto [c, s] = connectPair(listener, addr);
      open.push_back(c);
      open.push_back(s);
    }
    auto [c, s] = connectPair(listener, addr);
    std::vector<double> us;
    bool ok = true;
    for (int i = 0; i < 301; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      ok = platform::peerIsSameUser(s) && ok;
      us.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    std::printf("owner_check_with_%d_other_connections_median %.1f us%s\n", others,
                us[us.size() / 2], ok ? "" : " (REFUSED: wrong result)");
    close(c);
    close(s);
  }
  for (int fd : open) close(fd);
  close(listener);
}
