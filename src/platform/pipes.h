// A browser driven over the DevTools protocol through two pipes of its own: it reads
// messages on one and writes on the other, each message ended by a NUL byte. No
// debugging port is ever opened, so no other program or user of the computer can
// reach the browser; only this process holds the other ends.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class BrowserPipe {
 public:
  // Starts the browser (args[0] is the program) with --remote-debugging-pipe and, where
  // the system needs it, the switch that names the pipes' handles; its standard streams
  // on the null device, in a group of its own (a session on Linux, a job on Windows)
  // that ends with it. The browser also ends by itself when the pipe it reads closes,
  // so it never outlives this process, however this process ends. Null when it could
  // not start.
  static std::unique_ptr<BrowserPipe> start(const std::vector<std::string>& args, bool hidden);
  // Ends the browser with everything it started, and waits for it.
  ~BrowserPipe();
  BrowserPipe(const BrowserPipe&) = delete;
  BrowserPipe& operator=(const BrowserPipe&) = delete;

  // Writes all of `bytes`; false when the browser no longer reads.
  bool send(std::string_view bytes);

  enum class Got { Bytes, Nothing, Closed };
  // Appends what the browser wrote to `into`, waiting at most `wait` for the first
  // byte: Nothing when it wrote nothing in that time, Closed once its end is closed
  // (it ended, or crashed).
  Got receive(std::string& into, std::chrono::milliseconds wait);

  // The browser's process id, for the log and the tests.
  long processId() const;

  struct State;

 private:
  explicit BrowserPipe(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform
