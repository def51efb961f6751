// One line per cause and interval in the log, with the count of those left out.
#include "app/refusals.h"

namespace app {
namespace {

bool dropped(Refusal cause) { return cause == Refusal::Failed; }

// What the lines of a cause are about, for the count of those left out.
constexpr std::array<std::string_view, static_cast<std::size_t>(Refusal::kCount)> kNames = {
    "connections of another user",
    "requests over the caps",
    "requests with another Host",
    "API requests without the run token",
    "API requests with another token",
    "unreadable requests",
    "requests that failed",
};

std::string leftOutText(Refusal cause, std::uint64_t n) {
  return std::to_string(n) + " more " + std::string(kNames[static_cast<std::size_t>(cause)]) +
         " since the last such line";
}

}  // namespace

Refusals::Refusals(store::Log& log, Clock clock) : log_(log), clock_(std::move(clock)) {}

Refusals::~Refusals() {
  std::lock_guard hold(lock_);
  for (std::size_t i = 0; i < seen_.size(); ++i) flush(static_cast<Refusal>(i), seen_[i]);
}

void Refusals::flush(Refusal cause, Seen& seen) {
  if (seen.leftOut == 0) return;
  log_.write(std::string(dropped(cause) ? "dropped: " : "refused: ") +
             leftOutText(cause, seen.leftOut));
  seen.leftOut = 0;
}

void Refusals::note(Refusal cause, std::string_view what) {
  const auto now = clock_();
  std::lock_guard hold(lock_);
  Seen& seen = seen_[static_cast<std::size_t>(cause)];
  if (seen.logged && now - seen.last < kInterval) {
    ++seen.leftOut;
    return;
  }
  std::string line = dropped(cause) ? "dropped: " : "refused: ";
  line += what;
  if (seen.leftOut > 0) line += " (" + leftOutText(cause, seen.leftOut) + ")";
  log_.write(line);
  seen = {.logged = true, .last = now, .leftOut = 0};
}

std::string quotedCut(std::string_view text, std::size_t most) {
  std::string out = "\"";
  if (text.size() > most) {
    out += text.substr(0, most);
    out += "...";
  } else {
    out += text;
  }
  return out + "\"";
}

}  // namespace app
