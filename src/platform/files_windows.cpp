// File operations on Win32: FlushFileBuffers and write-through moves for
// durability, CREATE_NEW and moves without REPLACE_EXISTING for user files.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using win32::Handle;

std::string systemText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer != nullptr) text = win32::narrow(buffer, n);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

std::string failure(std::string_view op, const fs::path& path, DWORD code) {
  return std::string(op) + " " + pathText(path) + ": " + systemText(code);
}

std::string failure2(std::string_view op, const fs::path& a, const fs::path& b, DWORD code) {
  return std::string(op) + " " + pathText(a) + " " + pathText(b) + ": " + systemText(code);
}

bool isTaken(DWORD code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

// A reader, a virus scanner or the search indexer may hold the file for a moment.
bool isTransient(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
         code == ERROR_LOCK_VIOLATION;
}

// Runs a MoveFileExW, retrying transient refusals for up to two seconds.
DWORD moveWithRetry(const fs::path& from, const fs::path& to, DWORD flags) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) return ERROR_SUCCESS;
    DWORD code = GetLastError();
    if (!isTransient(code) || std::chrono::steady_clock::now() >= deadline) return code;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

// Writes all bytes, flushes them to the disk and closes; the error code or 0.
DWORD fillAndFlush(Handle& file, std::string_view bytes, std::string_view& op) {
  op = "write";
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return GetLastError();
    bytes.remove_prefix(written);
  }
  op = "sync";
  if (!FlushFileBuffers(file.get())) return GetLastError();
  op = "close";
  return file.close();
}

HANDLE openForWrite(const fs::path& path, DWORD disposition) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

FileError::Cause causeOf(DWORD code) {
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileError::Cause::DiskFull;
    case ERROR_ACCESS_DENIED:
      return FileError::Cause::Denied;
    case ERROR_WRITE_PROTECT:
      return FileError::Cause::ReadOnly;
    default:
      return FileError::Cause::Other;
  }
}

}  // namespace

std::expected<void, std::string> makeDirs(const fs::path& dir) {
  if (dir.empty()) return {};
  DWORD attributes = GetFileAttributesW(dir.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    return std::unexpected(failure("mkdir", dir, ERROR_DIRECTORY));
  }
  fs::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir && parent != dir.root_path()) {
    if (auto made = makeDirs(parent); !made) return made;
  }
  if (!CreateDirectoryW(dir.c_str(), nullptr)) {
    DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) return {};
    return std::unexpected(failure("mkdir", dir, code));
  }
  return {};
}

std::expected<void, std::string> replaceFile(const fs::path& from, const fs::path& to) {
  DWORD code = moveWithRetry(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (code != ERROR_SUCCESS) return std::unexpected(failure2("rename", from, to, code));
  return {};
}

std::expected<void, FileError> createNew(const fs::path& path, std::string_view bytes, bool) {
  // CREATE_NEW refuses any existing name, a planted link or junction included.
  Handle file(openForWrite(path, CREATE_NEW));
  if (!file.valid()) {
    DWORD code = GetLastError();
    return std::unexpected(FileError{failure("open", path, code), isTaken(code), causeOf(code)});
  }
  std::string_view op;
  if (DWORD code = fillAndFlush(file, bytes, op)) {
    if (file.valid()) file.close();
    DeleteFileW(path.c_str());  // ours, just made: never leave half a file for the user
    return std::unexpected(FileError{failure(op, path, code), false, causeOf(code)});
  }
  return {};
}

std::expected<void, FileError> moveNew(const fs::path& from, const fs::path& to) {
  // Without REPLACE_EXISTING the move fails when the name is taken; COPY_ALLOWED
  // lets a temporary file on another volume arrive too.
  DWORD code = moveWithRetry(from, to, MOVEFILE_WRITE_THROUGH | MOVEFILE_COPY_ALLOWED);
  if (code != ERROR_SUCCESS) {
    return std::unexpected(FileError{failure2("rename", from, to, code), isTaken(code)});
  }
  return {};
}

std::expected<void, std::string> appendFile(const fs::path& path, std::string_view bytes) {
  // FILE_APPEND_DATA alone: every write lands at the end, whoever else appends.
  Handle file(CreateFileW(
      path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return std::unexpected(failure("open", path, GetLastError()));
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
      return std::unexpected(failure("write", path, GetLastError()));
    }
    bytes.remove_prefix(written);
  }
  if (DWORD code = file.close()) return std::unexpected(failure("close", path, code));
  return {};
}

std::expected<std::string, std::string> readFile(const fs::path& path) {
  // Sharing delete and write lets a save replace the file while it is read.
  Handle file(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return std::unexpected(failure("open", path, GetLastError()));
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size))
    return std::unexpected(failure("stat", path, GetLastError()));
  std::string out;
  out.resize(static_cast<std::size_t>(size.QuadPart) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() * 2);
    std::size_t room = out.size() - have;
    DWORD chunk = room > (1u << 30) ? (1u << 30) : static_cast<DWORD>(room);
    DWORD got = 0;
    if (!ReadFile(file.get(), out.data() + have, chunk, &got, nullptr)) {
      return std::unexpected(failure("read", path, GetLastError()));
    }
    if (got == 0) break;
    have += got;
  }
  out.resize(have);
  return out;
}

std::string localDate() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
  return text;
}

}  // namespace platform
