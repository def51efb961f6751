// The browser's pipes on Linux, with small programs at the other end in its place: what
// is sent arrives on its descriptor 3, what it writes on 4 comes back, its end shows, and
// its end is waited for (or forced, with all it started).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "platform/pipes.h"
#include "support/files.h"

namespace {

using platform::BrowserPipe;
using namespace std::chrono_literals;

// A shell in the browser's place: the switch the pipe adds is its $0.
std::unique_ptr<BrowserPipe> shell(const std::string& script) {
  return BrowserPipe::start({"/bin/sh", "-c", script}, true);
}

// Reads until `want` bytes came, the other end closed, or 10 s passed.
std::string readUpTo(BrowserPipe& pipe, std::size_t want, BrowserPipe::Got* last = nullptr) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + 10s;
  BrowserPipe::Got step = BrowserPipe::Got::Nothing;
  while (got.size() < want && std::chrono::steady_clock::now() < end) {
    step = pipe.receive(got, 100ms);
    if (step == BrowserPipe::Got::Closed) break;
  }
  if (last) *last = step;
  return got;
}

bool alive(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0; }

TEST(BrowserPipe, WhatIsSentOnThreeComesBackOnFourAndTheEndShows) {
  // Echoes its descriptor 3 to 4 until 3 closes; the standard streams go nowhere.
  auto pipe = shell("echo out; echo err >&2; cat <&3 >&4; printf end >&4");
  ASSERT_TRUE(pipe);
  const std::string message("{\"id\":1,\"method\":\"Browser.getVersion\"}\0", 40);
  ASSERT_TRUE(pipe->send(message));
  EXPECT_EQ(readUpTo(*pipe, message.size()), message);
  // A large message goes whole, in as many writes as it takes.
  // (Sent beside the reading: the echo fills both directions' buffers.)
  const std::string large(3 << 20, 'x');
  bool sent = false;
  std::thread sender([&] { sent = pipe->send(large); });
  EXPECT_EQ(readUpTo(*pipe, large.size()), large);
  sender.join();
  EXPECT_TRUE(sent);
  // Nothing written: nothing read, within the wait.
  std::string none;
  EXPECT_EQ(pipe->receive(none, 50ms), BrowserPipe::Got::Nothing);
  EXPECT_EQ(none, "");
}

TEST(BrowserPipe, AProgramThatEndedIsSeenClosedAndASendFailsWithoutASignal) {
  auto pipe = shell("printf bye >&4");
  ASSERT_TRUE(pipe);
  BrowserPipe::Got last;
  EXPECT_EQ(readUpTo(*pipe, 100, &last), "bye");
  EXPECT_EQ(last, BrowserPipe::Got::Closed);
  // Its reading end is gone: the write fails (no SIGPIPE ends this test program).
  bool failed = false;
  for (int i = 0; i < 50 && !failed; ++i) failed = !pipe->send(std::string(1 << 16, 'x'));
  EXPECT_TRUE(failed);
}

TEST(BrowserPipe, TheEndWaitsForAProgramThatStopsWithItsInputAndKillsOneThatDoesNot) {
  testing_support::TempDir dir("pipe");
  long quits = 0, stays = 0, child = 0;
  {
    // Ends by itself once its input closes.
    auto polite = shell("cat <&3 >/dev/null");
    ASSERT_TRUE(polite);
    quits = polite->processId();
    // Reads nothing and leaves a program of its own running: both are ended.
    auto stubborn = shell("sleep 300 & echo $! > " + (dir / "child").string() + "; exec sleep 300");
    ASSERT_TRUE(stubborn);
    stays = stubborn->processId();
    for (int i = 0; i < 100 && testing_support::slurp(dir / "child").empty(); ++i)
      std::this_thread::sleep_for(20ms);
    child = std::stol(testing_support::slurp(dir / "child"));
    EXPECT_TRUE(alive(quits) && alive(stays) && alive(child));
  }
  EXPECT_FALSE(alive(quits));
  EXPECT_FALSE(alive(stays));
  // The stubborn one's own program went with its session (it may linger a moment as
  // a zombie of init).
  for (int i = 0; i < 100 && alive(child); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(alive(child));
}

TEST(BrowserPipe, TheProgramHasNothingOfTheHostsOpenButItsPipes) {
  testing_support::TempDir dir("pipe");
  auto pipe = shell("ls /proc/self/fd > " + (dir / "fds").string() + "; printf done >&4");
  ASSERT_TRUE(pipe);
  EXPECT_EQ(readUpTo(*pipe, 4), "done");
  // ls's own listing has its descriptor of the folder read, past 4.
  std::string fds = testing_support::slurp(dir / "fds");
  EXPECT_EQ(fds.substr(0, 10), "0\n1\n2\n3\n4\n") << fds;
  EXPECT_LE(std::count(fds.begin(), fds.end(), '\n'), 6) << fds;
}

TEST(BrowserPipe, AProgramThatCannotStartGivesNoPipe) {
  EXPECT_FALSE(BrowserPipe::start({"/nonexistent/browser"}, true));
  EXPECT_FALSE(BrowserPipe::start({}, true));
}

}  // namespace
