#include "store/log.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "base/sha256.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/platform.h"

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

namespace {

// Whether c can go on a folder's last name: then the folder text is only the
// start of another name ("/home/ann" in "/home/anna").
bool continuesName(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// A name below a folder as a short digest, its extension kept.
std::string digestOf(std::string_view name) {
  std::string out = base::sha256Hex(name).substr(0, 8);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && name.size() - dot - 1 >= 1 && name.size() - dot - 1 <= 5) {
    std::string_view ext = name.substr(dot + 1);
    bool plain = true;
    for (char c : ext)
      plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    if (plain) out.append(".").append(ext);
  }
  return out;
}

}  // namespace

void Log::hideFolder(const fs::path& folder, std::string kind, bool hideNames) {
  std::string prefix = platform::pathText(folder.lexically_normal());
  while (prefix.size() > 1 && isSeparator(prefix.back())) prefix.pop_back();
  if (prefix.size() < 2) return;  // never the root itself
  std::lock_guard guard(lock_);
  std::string shown = "[";
  shown.append(kind).append("]");
  // Kept longest first, folders of one length in the order they came (clang's view of
  // the library deprecates the buffer std::stable_sort takes, so no sort here).
  Folder added{std::move(prefix), std::move(shown), hideNames};
  const auto at = std::find_if(folders_.begin(), folders_.end(), [&](const Folder& f) {
    return f.prefix.size() < added.prefix.size();
  });
  folders_.insert(at, std::move(added));
}

std::string Log::scrub(std::string_view text) const {
  std::string out;
  std::size_t i = 0, from = 0;
  // Where the next folder's path starts at or after `at`, and which.
  auto folderAt = [&](std::size_t at) -> const Folder* {
    for (const Folder& f : folders_) {
      if (text.compare(at, f.prefix.size(), f.prefix) != 0) continue;
      const std::size_t end = at + f.prefix.size();
      if (end < text.size() && continuesName(text[end])) continue;
      return &f;
    }
    return nullptr;
  };
  while (i < text.size()) {
    const Folder* f = folderAt(i);
    if (!f) {
      ++i;
      continue;
    }
    out.append(text.substr(from, i - from));
    out += f->kind;
    i += f->prefix.size();
    if (f->hideNames && i < text.size() && isSeparator(text[i])) {
      // The rest of the path: up to a colon (never in a name we make), the start of
      // another path we know, or the end.
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != ':' && !folderAt(end)) ++end;
      std::size_t last = end;
      while (last > i + 1 && text[last - 1] == ' ') --last;
      if (last > i + 1) {
        out += text[i];
        out += digestOf(text.substr(i + 1, last - i - 1));
        out.append(text.substr(last, end - last));
        i = end;
      }
    }
    from = i;
  }
  out.append(text.substr(from));
  return out;
}

std::string Log::line(std::string_view event) const {
  std::string text = scrub(event);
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
