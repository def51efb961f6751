// Helpers shared by the Windows layer: UTF-8 <-> UTF-16 text, and ownership of
// system handles. Included by the *_windows.cpp files only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace platform::win32 {

// UTF-8 -> UTF-16, as every W function wants its text.
inline std::wstring wide(std::string_view s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// UTF-16 -> UTF-8.
inline std::string narrow(const wchar_t* w, std::size_t len) {
  if (len == 0) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), s.data(), n, nullptr, nullptr);
  return s;
}

// Closes kernel objects: files, processes, threads, jobs.
struct CloseKernel {
  BOOL operator()(HANDLE h) const { return CloseHandle(h); }
};

// Owns one handle and closes it once, with `Close`. Null and
// INVALID_HANDLE_VALUE both mean "no handle" (the system uses either).
template <class Close>
class Owned {
 public:
  explicit Owned(HANDLE h = nullptr) : h_(h) {}
  Owned(Owned&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(std::exchange(other.h_, nullptr));
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return valid(); }

  // Closes the handle held (if any) and holds `h` instead.
  void reset(HANDLE h = nullptr) {
    if (valid()) Close()(h_);
    h_ = h;
  }
  // Closes now and reports the outcome: ERROR_SUCCESS or the system's code.
  DWORD close() {
    const BOOL ok = valid() ? Close()(h_) : TRUE;
    h_ = nullptr;
    return ok ? ERROR_SUCCESS : GetLastError();
  }

 private:
  HANDLE h_;
};

using Handle = Owned<CloseKernel>;

}  // namespace platform::win32
