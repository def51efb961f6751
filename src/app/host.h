// The running host's own values: the run token, the address it listens on, the
// time of the last request and the count of work that keeps it alive. Made once
// in run() and handed to the front and the routes.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace app {

// n secure random bytes as lowercase hex, high half first. Without a secure
// source there is no safe value to hand out: the program tells the user and ends.
std::string randomHex(std::size_t bytes);
// The run token: 48 lowercase hex digits from 24 secure random bytes.
std::string newToken();

class Host {
 public:
  using QuitAction = std::function<void()>;
  // Reads the time the computer has been awake; tests pass a clock of their own.
  using AwakeClock = std::function<std::chrono::nanoseconds()>;

  // `address` is "127.0.0.1:" + port; `quit` ends the program (/api/quit).
  // Idle time is counted on `awake`, so that a computer asleep with the editor
  // open does not count the sleep as time without requests.
  Host(std::string token, std::string address, QuitAction quit,
       AwakeClock awake = platform::awakeTime);

  const std::string& token() const { return token_; }
  const std::string& address() const { return address_; }
  std::string baseUrl() const { return "http://" + address_; }
  void quit() const { quit_(); }

  // A request arrived.
  void seen();
  // How long the computer has been awake since the last request arrived (or
  // the host was made).
  std::chrono::nanoseconds idle() const;

  // Work that must not be cut short by the idle watch (a PDF export).
  void setBusy(int delta);
  bool busy() const;

  // Holds the host busy for one piece of work.
  class Busy {
   public:
    explicit Busy(Host& host) : host_(host) { host_.setBusy(+1); }
    ~Busy() { host_.setBusy(-1); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    Host& host_;
  };

 private:
  const std::string token_;
  const std::string address_;
  const QuitAction quit_;
  const AwakeClock awake_;
  mutable std::mutex lock_;
  std::chrono::nanoseconds lastSeen_;
  int busy_ = 0;
};

}  // namespace app
