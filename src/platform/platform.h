// The one interface to the operating system: everything the host needs from it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// UTF-8 text <-> paths. Every path the host builds goes through these, so that
// Hebrew names survive on Windows, where a narrow path would mean the ANSI code page.
std::filesystem::path u8path(std::string_view utf8);
std::string pathText(const std::filesystem::path& p);

// The value of an environment variable as UTF-8; empty when unset.
std::string env(const char* name);

// A blocking message box with the product title as caption.
void messageBox(const std::string& text, const std::string& caption);

// The style of that box on Windows (MessageBoxW's uType): one OK button, the
// information icon, and the Hebrew text set from the right and read right to
// left. The values are Windows' own (winuser.h); the Windows layer checks them
// against its headers when it is built, and the unit tests read the bits.
inline constexpr std::uint32_t kMessageBoxOk = 0x00000000;           // MB_OK
inline constexpr std::uint32_t kMessageBoxInformation = 0x00000040;  // MB_ICONINFORMATION
inline constexpr std::uint32_t kMessageBoxRight = 0x00080000;        // MB_RIGHT
inline constexpr std::uint32_t kMessageBoxRtlReading = 0x00100000;   // MB_RTLREADING
inline constexpr std::uint32_t kMessageBoxStyle =
    kMessageBoxOk | kMessageBoxInformation | kMessageBoxRight | kMessageBoxRtlReading;

// Folders. Each returns an empty path when the system does not name one.
std::filesystem::path roamingDataDir();  // %AppData% / $XDG_DATA_HOME or ~/.local/share
std::filesystem::path localDataDir();    // %LocalAppData% / $XDG_CACHE_HOME or ~/.cache
std::filesystem::path
homeDir();  // %USERPROFILE% / $HOME or the password database's; empty when none
std::filesystem::path documentsDir();  // known folder Documents, else profile + Documents

// The browser that makes application windows and PDF files: Edge on Windows,
// the first Chromium-family browser on PATH elsewhere. Empty when there is none.
std::string browserPath();

// Extra arguments the browser needs on this system (Chromium as root: --no-sandbox).
std::vector<std::string> browserExtraArgs();

// The processors this process may run on (its affinity, where the system restricts it), at
// least 1.
int processors();

// Starts a program from an argument list (args[0] is the program), never
// through a shell, and does not wait for it. False when it could not start.
bool startProcess(const std::vector<std::string>& args, bool hidden);

struct RunResult {
  bool started = false;
  bool timedOut = false;
  bool stopped = false;  // ended because *stop became true
  int exitCode = -1;
};
// Starts a program and waits for it, at most `limit`; past that, or as soon as *stop
// (when given) is true, it is killed with everything it started.
RunResult runWithLimit(const std::vector<std::string>& args, bool hidden,
                       std::chrono::milliseconds limit, const std::atomic<bool>* stop = nullptr);

// Opens an address, file or folder with the system's default handler.
void openWithDefault(const std::string& target);
// Shows a file selected in the file manager.
void showSelected(const std::string& path);

// Socket options for the listening socket before bind: on Windows exclusive use
// of the address (so no other program can take the port over), elsewhere reuse
// of an address still in TIME_WAIT.
void prepareListenSocket(std::intptr_t nativeHandle);

// Whether the process at the other end of this connected loopback socket runs
// as the same user as this one. False whenever that cannot be told.
bool peerIsSameUser(std::intptr_t connectedSocket);

// Raises this process's soft limit on open files to the hard limit, so that
// the cap on connections, not the system, says when there are too many.
void raiseFileLimit();

// Two clocks of how long the computer has run, from an arbitrary start.
// awakeTime() stands still while the computer sleeps or hibernates
// (QueryUnbiasedInterruptTime on Windows, the monotonic clock on Linux, which
// leaves out suspend); elapsedTime() goes on through sleep (GetTickCount64,
// CLOCK_BOOTTIME). Neither follows changes of the system's date and time.
std::chrono::nanoseconds awakeTime();
std::chrono::nanoseconds elapsedTime();

// True when the process runs with administrator (root) rights.
bool isRoot();

// Cryptographically secure random bytes; false when the source failed.
bool randomBytes(void* out, std::size_t n);

// Windows command-line quoting of one argument list (pure; used by the Windows
// layer and tested everywhere).
std::string windowsCommandLine(const std::vector<std::string>& args);

}  // namespace platform
