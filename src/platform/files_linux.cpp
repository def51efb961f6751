// File operations on POSIX: fsync for durability, O_EXCL and renameat2/link for
// never replacing a user's file, private modes (0700 folders, 0600 files).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/files.h"
#include "platform/platform.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string failure(std::string_view op, const fs::path& path, int err) {
  return std::string(op) + " " + pathText(path) + ": " + std::generic_category().message(err);
}

// Closes a descriptor exactly once.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports close's own error (delayed write errors show here).
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

fs::path parentOf(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Flushes a folder so that a rename or a new entry in it survives a power cut.
// File systems that cannot sync a folder say so with EINVAL; that is no failure.
int syncDir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  Fd guard(fd);
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != EOPNOTSUPP) return errno;
  return 0;
}

// Writes, syncs and closes a freshly opened file; the error number or 0.
int fillAndSync(Fd& fd, std::string_view bytes, std::string_view& op) {
  op = "write";
  if (int err = writeAll(fd.get(), bytes)) return err;
  op = "sync";
  if (::fsync(fd.get()) != 0) return errno;
  op = "close";
  return fd.close();
}

FileError::Cause causeOf(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return FileError::Cause::DiskFull;
    case EACCES:
    case EPERM:
      return FileError::Cause::Denied;
    case EROFS:
      return FileError::Cause::ReadOnly;
    default:
      return FileError::Cause::Other;
  }
}

}  // namespace

std::expected<void, std::string> makeDirs(const fs::path& dir) {
  if (dir.empty()) return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(failure("mkdir", dir, ENOTDIR));
  }
  fs::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) {
    if (auto made = makeDirs(parent); !made) return made;
  }
  if (::mkdir(dir.c_str(), 0700) != 0) {
    int err = errno;
    if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return std::unexpected(failure("mkdir", dir, err));
  }
  syncDir(parentOf(dir));  // the new entry; best effort, the later writes report real trouble
  return {};
}

std::expected<void, std::string> replaceFile(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return std::unexpected("rename " + pathText(from) + " " + pathText(to) + ": " +
                           std::generic_category().message(errno));
  }
  // The file is replaced once rename returns; flushing the folder only makes
  // that last through a power cut, so its failure must not report the save as
  // failed (the page would say so while data.json already holds the document).
  syncDir(parentOf(to));
  return {};
}

std::expected<void, FileError> createNew(const fs::path& path, std::string_view bytes,
                                         bool flushFolder) {
  // O_EXCL refuses any existing name, a planted link included; O_NOFOLLOW says
  // so once more for systems that would follow a link to a missing file.
  int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (raw < 0) {
    int err = errno;
    return std::unexpected(FileError{failure("open", path, err), err == EEXIST, causeOf(err)});
  }
  Fd fd(raw);
  std::string_view op;
  if (int err = fillAndSync(fd, bytes, op)) {
    ::unlink(path.c_str());  // ours, just made: never leave half a file for the user
    return std::unexpected(FileError{failure(op, path, err), false, causeOf(err)});
  }
  if (flushFolder) syncDir(parentOf(path));
  return {};
}

std::expected<void, FileError> moveNew(const fs::path& from, const fs::path& to) {
  auto refused = [&](int err) {
    return std::unexpected(FileError{"rename " + pathText(from) + " " + pathText(to) + ": " +
                                         std::generic_category().message(err),
                                     err == EEXIST});
  };
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    int err = errno;
    if (err == EEXIST) return refused(err);
    if (err == EXDEV) {
      // Another file system: copy into a new file there, then drop the source.
      auto bytes = readFile(from);
      if (!bytes) return std::unexpected(FileError{bytes.error(), false});
      if (auto made = createNew(to, *bytes); !made) return made;
      ::unlink(from.c_str());
      return {};
    }
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return refused(err);
    // No RENAME_NOREPLACE on this file system: a hard link fails when the name exists.
    if (::link(from.c_str(), to.c_str()) != 0) return refused(errno);
    ::unlink(from.c_str());
  }
  if (int err = syncDir(parentOf(to))) {
    return std::unexpected(FileError{failure("sync", parentOf(to), err), false});
  }
  return {};
}

std::expected<void, std::string> appendFile(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(failure("open", path, errno));
  Fd file(fd);
  if (int err = writeAll(file.get(), bytes)) return std::unexpected(failure("write", path, err));
  if (int err = file.close()) return std::unexpected(failure("close", path, err));
  return {};
}

std::expected<std::string, std::string> readFile(const fs::path& path) {
  int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0) return std::unexpected(failure("open", path, errno));
  Fd fd(raw);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(failure("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(failure("read", path, EISDIR));
  std::string out;
  // The size is a hint: a file that grows or shrinks while read is still read whole.
  std::size_t want = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  out.resize(want + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(fd.get(), out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(failure("read", path, errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  out.resize(have);
  return out;
}

std::string localDate() {
  time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  char text[40];  // room for any three ints, though a date needs 11
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return text;
}

}  // namespace platform
