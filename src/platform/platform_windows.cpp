// The Windows layer: message box, known folders, Edge, processes, the shell.
// Order matters here: winsock2 before windows, bcrypt and the shell after.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <thread>

#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {
namespace {

using win32::Handle;
using win32::narrow;
using win32::wide;

// Starts the program; the caller owns the returned handles (null process on failure).
PROCESS_INFORMATION createProcess(const std::vector<std::string>& args, bool hidden,
                                  DWORD extraFlags) {
  PROCESS_INFORMATION pi{};
  if (args.empty()) return pi;
  std::wstring line = wide(windowsCommandLine(args));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (hidden) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
  }
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT | (hidden ? CREATE_NO_WINDOW : 0) | extraFlags,
                      nullptr, nullptr, &si, &pi)) {
    return PROCESS_INFORMATION{};
  }
  return pi;
}

// A program of the system by its full path: a bare name would also be looked
// for beside Pelmora.exe and in the current folder, where anyone could put one.
std::string systemProgram(const char* name, bool windowsFolder) {
  wchar_t dir[MAX_PATH + 1];
  UINT n = windowsFolder ? GetWindowsDirectoryW(dir, MAX_PATH) : GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n > MAX_PATH) return name;
  return narrow(dir, n) + "\\" + name;
}

bool fileExists(const std::string& path) {
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::string env(const char* name) {
  std::wstring key = wide(name);
  DWORD n = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(key.c_str(), value.data(), n);
  return narrow(value.c_str(), n);
}

static_assert(kMessageBoxOk == MB_OK && kMessageBoxInformation == MB_ICONINFORMATION &&
                  kMessageBoxRight == MB_RIGHT && kMessageBoxRtlReading == MB_RTLREADING,
              "the message box style is written in Windows' own values");

void messageBox(const std::string& text, const std::string& caption) {
  std::wstring t = wide(text), c = wide(caption);
  MessageBoxW(nullptr, t.c_str(), c.c_str(), kMessageBoxStyle);
}

std::filesystem::path roamingDataDir() {
  std::string v = env("AppData");
  return v.empty() ? std::filesystem::path() : u8path(v);
}

std::filesystem::path homeDir() {
  std::string profile = env("USERPROFILE");
  return profile.empty() ? std::filesystem::path() : u8path(profile);
}

std::filesystem::path localDataDir() {
  std::string v = env("LocalAppData");
  return v.empty() ? std::filesystem::path() : u8path(v);
}

std::filesystem::path documentsDir() {
  PWSTR p = nullptr;
  HRESULT hr = SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &p);
  if (hr == S_OK && p != nullptr) {
    std::string s = narrow(p, wcslen(p));
    CoTaskMemFree(p);
    return u8path(s);
  }
  if (p) CoTaskMemFree(p);
  std::string profile = env("USERPROFILE");
  if (profile.empty()) return u8path("Documents");
  return u8path(profile) / "Documents";
}

std::string browserPath() {
  for (const char* var : {"ProgramFiles(x86)", "ProgramFiles", "LocalAppData"}) {
    std::string base = env(var);
    if (base.empty()) continue;
    std::string candidate = base + "\\Microsoft\\Edge\\Application\\msedge.exe";
    if (fileExists(candidate)) return candidate;
  }
  return {};
}

std::vector<std::string> browserExtraArgs() { return {}; }

int processors() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int count = 0;
    for (; process; process &= process - 1) ++count;
    return count;
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? static_cast<int>(all) : 1;
}

bool isRoot() { return false; }

// Sockets on Windows are kernel handles without a per-process cap of this kind.
void raiseFileLimit() {}

bool startProcess(const std::vector<std::string>& args, bool hidden) {
  PROCESS_INFORMATION pi = createProcess(args, hidden, 0);
  const Handle process(pi.hProcess), thread(pi.hThread);
  return process.valid();
}

// The program runs in a job of its own, so that the time limit (or the end of
// the run) takes every process it started with it, not the first one alone.
RunResult runWithLimit(const std::vector<std::string>& args, bool hidden,
                       std::chrono::milliseconds limit, const std::atomic<bool>* stop) {
  RunResult r;
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &info, sizeof info);
  }
  PROCESS_INFORMATION pi = createProcess(args, hidden, job ? CREATE_SUSPENDED : 0);
  const Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  if (!process) return r;
  if (job && !AssignProcessToJobObject(job.get(), process.get())) job.reset();
  ResumeThread(thread.get());
  thread.reset();
  r.started = true;
  // Waited for in steps, so that a stop is seen within one.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  DWORD wait = WAIT_TIMEOUT;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || (stop && stop->load())) break;
    wait = WaitForSingleObject(process.get(),
                               static_cast<DWORD>(left.count() < 50 ? left.count() : 50));
    if (wait != WAIT_TIMEOUT) break;
  }
  if (wait == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (GetExitCodeProcess(process.get(), &code)) r.exitCode = static_cast<int>(code);
  } else {
    // Past the limit, or the wait itself failed: the run ends here either way.
    if (job) TerminateJobObject(job.get(), 1);
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), 5000);
    r.stopped = stop && stop->load();
    r.timedOut = wait == WAIT_TIMEOUT && !r.stopped;
  }
  return r;
}

void openWithDefault(const std::string& target) {
  startProcess({systemProgram("rundll32.exe", false), "url.dll,FileProtocolHandler", target}, true);
}

void showSelected(const std::string& path) {
  startProcess({systemProgram("explorer.exe", true), "/select,", path}, false);
}

// Exclusive use of the address. Without it, Windows lets any program of the
// same user bind 127.0.0.1:47928 as well by asking for SO_REUSEADDR (the
// "enhanced socket security" of Windows Server 2003 and later only keeps out
// other accounts), and which of the two then receives a window's connection is
// undefined: that program would see the run token in our page. With it, every
// later bind of the port fails, with or without SO_REUSEADDR.
// The price, by Microsoft's documentation: a new exclusive socket cannot bind
// the port while a connection accepted by the old one is still active (one in
// TIME_WAIT does not count). In the hand-over to a new version the old copy's
// process ends, the system closes its connections and the windows' ends close
// theirs, so this lasts a moment; the new copy retries for 10 s and else takes
// a port of the system's choosing, so the hand-over is slowed, never broken.
// Under Wine (measured in tests/wine/listen.test.js) a second bind is refused
// and the rebind after a hand-over succeeds with either choice.
void prepareListenSocket(std::intptr_t handle) {
  BOOL on = TRUE;
  setsockopt(static_cast<SOCKET>(handle), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&on), sizeof on);
}

// The steady clock of the C++ library (QueryPerformanceCounter) counts the
// time the computer sleeps; the unbiased interrupt time does not.
std::chrono::nanoseconds awakeTime() {
  ULONGLONG units = 0;  // of 100 ns
  QueryUnbiasedInterruptTime(&units);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(units) * 100);
}

std::chrono::nanoseconds elapsedTime() {
  return std::chrono::milliseconds(static_cast<std::int64_t>(GetTickCount64()));
}

bool randomBytes(void* out, std::size_t n) {
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), static_cast<ULONG>(n),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

}  // namespace platform
