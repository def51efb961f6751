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

namespace platform {
namespace {

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(const wchar_t* w, std::size_t len) {
  if (len == 0) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), s.data(), n, nullptr, nullptr);
  return s;
}

// Starts the program; the caller owns the returned process handle (or null).
HANDLE create(const std::vector<std::string>& args, bool hidden) {
  if (args.empty()) return nullptr;
  std::wstring line = wide(windowsCommandLine(args));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (hidden) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT | (hidden ? CREATE_NO_WINDOW : 0), nullptr,
                      nullptr, &si, &pi)) {
    return nullptr;
  }
  CloseHandle(pi.hThread);
  return pi.hProcess;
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

void messageBox(const std::string& text, const std::string& caption) {
  std::wstring t = wide(text), c = wide(caption);
  MessageBoxW(nullptr, t.c_str(), c.c_str(), MB_OK | MB_ICONINFORMATION | MB_RIGHT | MB_RTLREADING);
}

std::filesystem::path roamingDataDir() {
  std::string v = env("AppData");
  return v.empty() ? std::filesystem::path() : u8path(v);
}

std::filesystem::path localDataDir() {
  std::string v = env("LocalAppData");
  return v.empty() ? std::filesystem::path() : u8path(v);
}

std::filesystem::path tempDir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0) return {};
  return std::filesystem::path(std::wstring(buf, n));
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

bool isRoot() { return false; }

bool startProcess(const std::vector<std::string>& args, bool hidden) {
  HANDLE h = create(args, hidden);
  if (!h) return false;
  CloseHandle(h);
  return true;
}

RunResult runWithLimit(const std::vector<std::string>& args, bool hidden,
                       std::chrono::milliseconds limit) {
  RunResult r;
  HANDLE h = create(args, hidden);
  if (!h) return r;
  r.started = true;
  DWORD wait = WaitForSingleObject(h, static_cast<DWORD>(limit.count()));
  if (wait == WAIT_TIMEOUT) {
    TerminateProcess(h, 1);
    WaitForSingleObject(h, 5000);
    r.timedOut = true;
  } else {
    DWORD code = 0;
    if (GetExitCodeProcess(h, &code)) r.exitCode = static_cast<int>(code);
  }
  CloseHandle(h);
  return r;
}

void openWithDefault(const std::string& target) {
  startProcess({"rundll32.exe", "url.dll,FileProtocolHandler", target}, true);
}

void showSelected(const std::string& path) {
  startProcess({"explorer.exe", "/select,", path}, false);
}

void prepareListenSocket(std::intptr_t handle) {
  BOOL one = TRUE;
  setsockopt(static_cast<SOCKET>(handle), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&one), sizeof one);
}

bool randomBytes(void* out, std::size_t n) {
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), static_cast<ULONG>(n),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

}  // namespace platform
