// The host context and the secure random texts it is made with.
#include "app/host.h"

#include <cstdlib>
#include <vector>

#include "app/config.h"
#include "app/messages.h"
#include "platform/platform.h"

namespace app {

std::string randomHex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  if (!platform::randomBytes(buf.data(), buf.size())) {
    platform::messageBox(std::string(messages::kCannotStart), std::string(kTitle));
    std::_Exit(0);
  }
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : buf) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string newToken() { return randomHex(24); }

Host::Host(std::string token, std::string address, QuitAction quit, AwakeClock awake)
    : token_(std::move(token)),
      address_(std::move(address)),
      quit_(std::move(quit)),
      awake_(std::move(awake)),
      lastSeen_(awake_()) {}

void Host::seen() {
  std::lock_guard hold(lock_);
  lastSeen_ = awake_();
}

std::chrono::nanoseconds Host::idle() const {
  std::lock_guard hold(lock_);
  return awake_() - lastSeen_;
}

void Host::setBusy(int delta) {
  std::lock_guard hold(lock_);
  busy_ += delta;
}

bool Host::busy() const {
  std::lock_guard hold(lock_);
  return busy_ > 0;
}

}  // namespace app
