// The loopback HTTP/1.1 server: one listener, sessions on one I/O thread,
// routes on a worker pool.
#pragma once

#include <memory>
#include <string>

namespace app {

class Front;

class Listener {
 public:
  // Binds and listens on host:port (port 0: the system picks). Null on failure.
  static std::unique_ptr<Listener> bind(const std::string& host, int port);
  ~Listener();
  int port() const;
  // Serves until the listener fails; header reads time out after 10 seconds.
  void serve(const Front& front);

  struct Impl;

 private:
  explicit Listener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace app
