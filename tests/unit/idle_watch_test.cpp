// The idle watch, ticked by hand over clocks that the test moves: time awake,
// and time that goes on through sleep.
#include "app/idle_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/host.h"

namespace {

using std::chrono::seconds;

struct Clocks {
  std::chrono::nanoseconds awake{seconds(1000)};
  std::chrono::nanoseconds elapsed{seconds(5000)};
};

// One tick of the watch: how far each clock moved since the tick before it, and
// what happened just before the tick.
struct Step {
  seconds awake;
  seconds elapsed;
  enum { nothing, request, busyStarts, busyEnds } event = nothing;
};

std::vector<Step> ticks(int n, Step step) {
  return std::vector<Step>(static_cast<std::size_t>(n), step);
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Step kTick{seconds(5), seconds(5)};

// Runs the steps; each tick gives '.' (serve on) or 'x' (end now).
std::string run(const std::vector<Step>& steps) {
  Clocks clocks;
  app::Host host(
      "t", "127.0.0.1:47928", [] {}, [&clocks] { return clocks.awake; });
  app::IdleWatch watch(host, [&clocks] { return clocks.elapsed; });
  std::string out;
  for (const Step& s : steps) {
    clocks.awake += s.awake;
    clocks.elapsed += s.elapsed;
    if (s.event == Step::request) host.seen();
    if (s.event == Step::busyStarts) host.setBusy(+1);
    if (s.event == Step::busyEnds) host.setBusy(-1);
    out += watch.tick() ? 'x' : '.';
  }
  return out;
}

TEST(IdleWatch, CountsOnlyTimeAwakeAndRestartsAfterALateTick) {
  const Step request{seconds(5), seconds(5), Step::request};
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string ticks;
  } cases[] = {
      {"no request at all: the first tick past 45 s ends it", ticks(10, kTick), ".........x"},
      {"a window calling every 5 s keeps it alive", ticks(30, request), std::string(30, '.')},
      {"the last call, then the first tick past 45 s", ticks(3, request) + ticks(10, kTick),
       "............x"},
      {"an hour asleep after 40 s idle (awake clock still): the count restarts",
       ticks(8, kTick) + ticks(1, {seconds(1), seconds(3600)}) + ticks(10, kTick),
       "..................x"},
      {"an hour asleep where the awake clock went on too: the late tick still restarts",
       ticks(8, kTick) + ticks(1, {seconds(3600), seconds(3600)}) + ticks(10, kTick),
       "..................x"},
      {"the process held for a minute while awake: the late tick restarts the count",
       ticks(2, kTick) + ticks(1, {seconds(60), seconds(60)}) + ticks(10, kTick), "............x"},
      {"a window calling again after the sleep keeps it alive",
       ticks(4, request) + ticks(1, {seconds(2), seconds(900)}) + ticks(20, request),
       "....." + std::string(20, '.')},
      {"a tick a little late (7 s, under 15 s) counts as usual",
       ticks(8, kTick) + ticks(1, {seconds(7), seconds(7)}), "........x"},
      {"a tick exactly 15 s after the one before is not yet late",
       ticks(7, kTick) + ticks(1, {seconds(15), seconds(15)}), ".......x"},
      {"a tick 16 s after the one before is late",
       ticks(7, kTick) + ticks(1, {seconds(16), seconds(16)}), "........"},
      {"busy work holds it past 45 s; the first tick after the work ends it",
       ticks(1, {seconds(5), seconds(5), Step::busyStarts}) + ticks(15, kTick) +
           ticks(1, {seconds(5), seconds(5), Step::busyEnds}),
       std::string(16, '.') + "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.steps), c.ticks) << c.what;
}

TEST(IdleWatch, IdleIsTimeAwakeSinceTheLastRequest) {
  Clocks clocks;
  app::Host host(
      "t", "127.0.0.1:47928", [] {}, [&clocks] { return clocks.awake; });
  clocks.awake += seconds(30);
  clocks.elapsed += seconds(7200);
  EXPECT_EQ(host.idle(), seconds(30));
  host.seen();
  clocks.awake += seconds(4);
  EXPECT_EQ(host.idle(), seconds(4));
}

}  // namespace
