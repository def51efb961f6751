// The Linux stand-in for the Windows layer: XDG folders, Chromium-family
// browsers on PATH, xdg-open, the file manager over D-Bus.
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "platform/platform.h"
#include "platform/spawn_linux.h"

extern char** environ;

namespace platform {

pid_t spawnProgram(const std::vector<std::string>& args,
                   const std::vector<std::pair<int, int>>& given) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int first = 3;
  for (const auto& [from, to] : given) {
    posix_spawn_file_actions_adddup2(&actions, from, to);
    if (to >= first) first = to + 1;
  }
  // Nothing else of the host's (the listening socket, open connections) may
  // live on in a browser or a shell helper.
  posix_spawn_file_actions_addclosefrom_np(&actions, first);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

namespace {

// HOME, else the home folder the password database gives this user: never the
// current folder, and never a shared one such as /tmp.
std::filesystem::path home() {
  std::string h = env("HOME");
  if (!h.empty() && h[0] == '/') return u8path(h);
  std::vector<char> buf(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buf.data(), buf.size(), &found) != 0 || !found ||
      !found->pw_dir || found->pw_dir[0] != '/') {
    return {};
  }
  return u8path(found->pw_dir);
}

// The first directory on PATH that holds an executable of that name.
std::string findOnPath(const std::string& name) {
  std::string path = env("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (!dir.empty()) {
      std::string full = dir + "/" + name;
      if (access(full.c_str(), X_OK) == 0) return full;
    }
    start = end + 1;
  }
  return {};
}

pid_t spawn(const std::vector<std::string>& args) { return spawnProgram(args); }

// Children are never waited for by the caller; a small thread reaps each one so
// that no zombie stays behind.
void reapLater(pid_t pid) {
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::string fileUri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

void messageBox(const std::string& text, const std::string& caption) {
  std::string zenity = findOnPath("zenity");
  std::string kdialog = findOnPath("kdialog");
  std::vector<std::string> args;
  if (!zenity.empty()) {
    args = {zenity, "--info", "--title=" + caption, "--text=" + text};
  } else if (!kdialog.empty()) {
    args = {kdialog, "--title", caption, "--msgbox", text};
  }
  if (!args.empty()) {
    pid_t pid = spawn(args);
    if (pid > 0) {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return;
    }
  }
  std::cerr << caption << ": " << text << std::endl;
}

std::filesystem::path roamingDataDir() {
  std::string xdg = env("XDG_DATA_HOME");
  if (!xdg.empty() && xdg[0] == '/') return u8path(xdg);  // a relative one is to be ignored
  if (home().empty()) return {};
  return home() / ".local" / "share";
}

std::filesystem::path homeDir() { return home(); }

std::filesystem::path localDataDir() {
  std::string xdg = env("XDG_CACHE_HOME");
  if (!xdg.empty() && xdg[0] == '/') return u8path(xdg);
  if (home().empty()) return {};
  return home() / ".cache";
}

// What xdg-user-dir reports: XDG_DOCUMENTS_DIR from user-dirs.dirs, with
// $HOME expanded; else ~/Documents.
std::filesystem::path documentsDir() {
  std::string config = env("XDG_CONFIG_HOME");
  std::filesystem::path file =
      (config.empty() || config[0] != '/' ? home() / ".config" : u8path(config)) / "user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (!value.empty() && value.back() == '"') value.pop_back();
    if (value.rfind("$HOME", 0) == 0) value = pathText(home()) + value.substr(5);
    if (!value.empty() && value[0] == '/') return u8path(value);
  }
  if (home().empty()) return {};
  return home() / "Documents";
}

std::string browserPath() {
  for (const char* name : {"microsoft-edge", "chromium", "google-chrome"}) {
    std::string found = findOnPath(name);
    if (!found.empty()) return found;
  }
  return {};
}

std::vector<std::string> browserExtraArgs() {
  if (isRoot()) return {"--no-sandbox"};
  return {};
}

int processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? static_cast<int>(all) : 1;
}

bool isRoot() { return geteuid() == 0; }

void raiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

bool startProcess(const std::vector<std::string>& args, bool) {
  pid_t pid = spawn(args);
  if (pid <= 0) return false;
  reapLater(pid);
  return true;
}

RunResult runWithLimit(const std::vector<std::string>& args, bool, std::chrono::milliseconds limit,
                       const std::atomic<bool>* stop) {
  RunResult r;
  pid_t pid = spawn(args);
  if (pid <= 0) return r;
  r.started = true;
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return r;
    const bool stopped = stop && stop->load();
    if (stopped || std::chrono::steady_clock::now() >= deadline) {
      // The program leads its own session: end it with everything it started.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      (stopped ? r.stopped : r.timedOut) = true;
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  return r;
}

void openWithDefault(const std::string& target) { startProcess({"xdg-open", target}, true); }

void showSelected(const std::string& path) {
  std::thread([path] {
    std::string parent = pathText(u8path(path).parent_path());
    RunResult r =
        runWithLimit({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                      "--object-path", "/org/freedesktop/FileManager1", "--method",
                      "org.freedesktop.FileManager1.ShowItems", "['" + fileUri(path) + "']", ""},
                     true, std::chrono::seconds(5));
    if (!r.started || r.timedOut || r.exitCode != 0) openWithDefault(parent);
  }).detach();
}

void prepareListenSocket(std::intptr_t handle) {
  int one = 1;
  setsockopt(static_cast<int>(handle), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
}

namespace {
std::chrono::nanoseconds readClock(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}
}  // namespace

std::chrono::nanoseconds awakeTime() { return readClock(CLOCK_MONOTONIC); }
std::chrono::nanoseconds elapsedTime() { return readClock(CLOCK_BOOTTIME); }

bool randomBytes(void* out, std::size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace platform
