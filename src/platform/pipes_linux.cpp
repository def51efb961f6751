// The browser's pipes on Linux: a socket pair per direction, given to the browser as
// its descriptors 3 (it reads) and 4 (it writes). Sockets rather than plain pipes so
// that a write to a browser that has ended fails with an error (MSG_NOSIGNAL) instead
// of a signal that would end the host.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/pipes.h"
#include "platform/spawn_linux.h"

namespace platform {

struct BrowserPipe::State {
  pid_t pid = -1;
  int out = -1;  // what the browser reads
  int in = -1;   // what the browser writes
};

namespace {

// Moves a descriptor above the standard ones and 3 and 4, close-on-exec, so that the
// dup2 onto 3 and 4 in the child never overwrites a descriptor it still needs.
int lift(int fd) {
  if (fd < 0) return -1;
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return high;
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

std::unique_ptr<BrowserPipe> BrowserPipe::start(const std::vector<std::string>& given, bool) {
  if (given.empty()) return nullptr;
  int toChild[2], fromChild[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toChild) != 0) return nullptr;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fromChild) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return nullptr;
  }
  int childRead = lift(toChild[1]), childWrite = lift(fromChild[1]);
  auto state = std::make_unique<State>();
  state->out = lift(toChild[0]);
  state->in = lift(fromChild[0]);
  // Each direction carries one way only.
  shutdown(childRead, SHUT_WR);
  shutdown(childWrite, SHUT_RD);

  std::vector<std::string> args = given;
  args.push_back("--remote-debugging-pipe");
  const pid_t pid = (childRead < 0 || childWrite < 0 || state->out < 0 || state->in < 0)
                        ? -1
                        : spawnProgram(args, {{childRead, 3}, {childWrite, 4}});
  closeFd(childRead);
  closeFd(childWrite);
  if (pid < 0) {
    closeFd(state->out);
    closeFd(state->in);
    return nullptr;
  }
  state->pid = pid;
  return std::unique_ptr<BrowserPipe>(new BrowserPipe(std::move(state)));
}

BrowserPipe::BrowserPipe(std::unique_ptr<State> state) : state_(std::move(state)) {}

BrowserPipe::~BrowserPipe() {
  // Its input closed, the browser ends by itself; one that does not within a moment is
  // ended with everything it started (it leads its own session).
  closeFd(state_->out);
  // Looked at without reaping it: while it is not reaped its id, and that of its
  // session, cannot be taken by another process, so the kill below reaches only its own.
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    siginfo_t info{};
    const int rc =
        waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOHANG | WNOWAIT);
    ended = (rc == 0 && info.si_pid == state_->pid) || (rc < 0 && errno != EINTR);
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(-state_->pid, SIGKILL);
  kill(state_->pid, SIGKILL);
  int status = 0;
  while (waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  closeFd(state_->in);
}

bool BrowserPipe::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(state_->out, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

BrowserPipe::Got BrowserPipe::receive(std::string& into, std::chrono::milliseconds wait) {
  pollfd p{state_->in, POLLIN, 0};
  int ready = poll(&p, 1, static_cast<int>(wait.count()));
  if (ready < 0) return errno == EINTR ? Got::Nothing : Got::Closed;
  if (ready == 0) return Got::Nothing;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(state_->in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Got::Closed;
    into.append(buffer, static_cast<std::size_t>(n));
    return Got::Bytes;
  }
}

long BrowserPipe::processId() const { return static_cast<long>(state_->pid); }

}  // namespace platform
