// A diagnostic log: what went wrong where the user only saw a short sentence,
// so that a problem can be diagnosed afterwards. One file, one line per event:
//   2026-12-19T07:15:02.123Z save data.json: No space left on device
// A line that would take the file past the limit first moves it to
// "<file>.1" (replacing the older one), so the log never holds more than
// twice the limit. Secrets handed to hide() (the run token) never reach the
// file; callers log what failed, never what the user wrote.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class Log {
 public:
  static constexpr std::uintmax_t kLimit = 1 << 20;  // bytes per file
  static constexpr std::size_t kLineLimit = 2000;    // bytes of one event's text

  // The log in `file`, kept under `limit` by one older file beside it ("<name>.1");
  // the folder is made on the first write that needs it.
  explicit Log(std::filesystem::path file, std::uintmax_t limit = kLimit);
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Every later occurrence of `secret` in an event is written as "[hidden]".
  void hide(std::string secret);

  // Paths in or below `folder` are written from then on as its kind in brackets
  // ("[config]/data.json"), and with `hideNames` what follows the folder (a name the
  // user typed, a folder of theirs) as a short digest ("[home]/3f9a0c21.pdf"): enough to
  // tell one file from another, never the user's name or their words. Called at start,
  // before the log is shared between threads.
  void hideFolder(const std::filesystem::path& folder, std::string kind, bool hideNames);
  // The text with the folders' paths written so (what the log writes; also for
  // details that go to the page).
  std::string scrub(std::string_view text) const;

  // Writes one event with the current UTC time. Line breaks and other control
  // characters become blanks, bytes that are not UTF-8 become "?", and a text
  // over kLineLimit is cut. A log that cannot be written costs nothing else.
  void write(std::string_view event);

  const std::filesystem::path& file() const { return file_; }
  const std::filesystem::path& older() const { return older_; }

 private:
  std::string line(std::string_view event) const;

  const std::filesystem::path folder_;
  const std::filesystem::path file_;
  const std::filesystem::path older_;
  const std::uintmax_t limit_;
  std::mutex lock_;  // one writer at a time, so lines and rotations never interleave
  std::vector<std::string> secrets_;
  struct Folder {
    std::string prefix;  // the folder's path text
    std::string kind;
    bool hideNames;
  };
  std::vector<Folder> folders_;  // the longest first, so that a folder beats one it is in
};

// The time as ISO 8601 in UTC with milliseconds: "2026-12-19T07:15:02.123Z".
std::string utcStamp(std::chrono::system_clock::time_point t);

}  // namespace store
