// Lines in the log for what the host turns away or drops on purpose, so that a
// refusal nobody sees (a page that lost its token, a browser that sends another
// Host, a request the host let go) still leaves its cause behind.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "store/log.h"

namespace app {

// The causes, each counted on its own: a flood of one cannot hide another.
enum class Refusal : std::uint8_t {
  OtherUser,   // a connection from another user's process
  Busy,        // over the cap on connections or on body bytes held
  WrongHost,   // a Host header other than the host's own address
  NoToken,     // an API request without the run token
  WrongToken,  // an API request with another token
  BadRequest,  // a header the parser could not read, or one over its limit
  Failed,      // a request that failed where no route could say why (out of memory)
  kCount
};

class Refusals {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // One line per cause at most this often; the next one says how many were left out.
  static constexpr std::chrono::seconds kInterval{60};

  explicit Refusals(store::Log& log, Clock clock = std::chrono::steady_clock::now);
  // The ones left out since their cause's last line get a line of their own.
  ~Refusals();
  Refusals(const Refusals&) = delete;
  Refusals& operator=(const Refusals&) = delete;

  // Logs "refused: <what>" (or "dropped: <what>" for the failures the host lets
  // go), unless a line of this cause was written in the last kInterval. `what`
  // must never hold the run token (the log hides it in any case).
  void note(Refusal cause, std::string_view what);

 private:
  struct Seen {
    bool logged = false;
    std::chrono::steady_clock::time_point last;
    std::uint64_t leftOut = 0;
  };
  void flush(Refusal cause, Seen& seen);

  store::Log& log_;
  const Clock clock_;
  std::mutex lock_;
  std::array<Seen, static_cast<std::size_t>(Refusal::kCount)> seen_{};
};

// The first `most` bytes of a text taken from a request (a Host header, a path),
// quoted for the log, with "..." when it was longer.
std::string quotedCut(std::string_view text, std::size_t most = 120);

}  // namespace app
