#include "store/log.h"

#include <cstdio>
#include <system_error>

#include "base/text.h"
#include "platform/files.h"

namespace store {

namespace fs = std::filesystem;

std::string utcStamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(t);
  const auto day = floor<days>(ms);
  const year_month_day date{day};
  const hh_mm_ss time{ms - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                int(time.minutes().count()), int(time.seconds().count()),
                int(time.subseconds().count()));
  return text;
}

Log::Log(fs::path file, std::uintmax_t limit)
    : folder_(file.parent_path()),
      file_(std::move(file)),
      older_(fs::path(file_) += ".1"),
      limit_(limit) {}

void Log::hide(std::string secret) {
  if (secret.empty()) return;
  std::lock_guard guard(lock_);
  secrets_.push_back(std::move(secret));
}

std::string Log::line(std::string_view event) const {
  std::string text(event);
  for (const auto& secret : secrets_) {
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 8)) {
      text.replace(at, secret.size(), "[hidden]");
    }
  }
  std::string out = utcStamp(std::chrono::system_clock::now());
  out += ' ';
  std::string_view rest = text;
  std::size_t taken = 0;
  while (!rest.empty()) {
    char32_t cp = 0;
    std::size_t n = base::text::utf8Sequence(rest, cp);
    if (taken + (n == 0 ? 1 : n) > kLineLimit) {
      out += "...";
      break;
    }
    if (n == 0) {
      out += '?';
      n = 1;
    } else if (cp < 0x20 || cp == 0x7F || cp == 0x2028 || cp == 0x2029) {
      out += ' ';
    } else {
      out.append(rest.substr(0, n));
    }
    taken += n;
    rest.remove_prefix(n);
  }
  out += '\n';
  return out;
}

void Log::write(std::string_view event) {
  std::lock_guard guard(lock_);
  const std::string text = line(event);
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file_, ec);
  if (!ec && size > 0 && size + text.size() > limit_) {
    // A file that cannot be moved aside is dropped rather than let grow.
    if (!platform::replaceFile(file_, older_) && !fs::remove(file_, ec)) return;
  }
  if (!platform::appendFile(file_, text)) {
    if (!platform::makeDirs(folder_)) return;
    (void)platform::appendFile(file_, text);
  }
}

}  // namespace store
