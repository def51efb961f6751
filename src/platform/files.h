// File operations that must be exact about durability and about never replacing
// a file by accident: each maps to the system calls that give that guarantee.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// A failed file operation: the platform's text, and whether it failed because
// the name was already taken (so the caller can try the next name).
struct FileError {
  std::string text;
  bool exists = false;
  // What a user can do something about; Other for the rest.
  enum class Cause { Other, DiskFull, Denied, ReadOnly } cause = Cause::Other;
};

// Creates the folder and its missing parents, each new one private to the
// user (0700); folders that exist keep their mode.
std::expected<void, std::string> makeDirs(const std::filesystem::path& dir);

// Renames `from` over `to`, replacing it atomically, and makes the rename itself
// durable (the folder is flushed on Linux; write-through on Windows, where a
// replace refused because a reader holds the file is retried for up to 2 s).
std::expected<void, std::string> replaceFile(const std::filesystem::path& from,
                                             const std::filesystem::path& to);

// Creates a new file exclusively, private to the user (0600), never through a
// link, with the bytes flushed (and the folder's new entry too, unless the
// caller renames the file right after). Fails with `exists` when the name is
// taken; a file it could not finish is removed.
std::expected<void, FileError> createNew(const std::filesystem::path& path, std::string_view bytes,
                                         bool flushFolder = true);

// Moves `from` to `to` only if nothing exists at `to`; fails with `exists`
// otherwise. Durable like replaceFile.
std::expected<void, FileError> moveNew(const std::filesystem::path& from,
                                       const std::filesystem::path& to);

// Appends the bytes at the end of the file in one write, creating the file
// private to the user (0600) and never through a link. Not flushed: for the
// diagnostic log, where a lost last line after a power cut does no harm.
std::expected<void, std::string> appendFile(const std::filesystem::path& path,
                                            std::string_view bytes);

// The whole content of a file. Readers never block a concurrent replace.
std::expected<std::string, std::string> readFile(const std::filesystem::path& path);

// Today's local calendar date as YYYY-MM-DD.
std::string localDate();

}  // namespace platform
