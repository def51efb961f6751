// How the host's files and the files made for the user are written and named.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace store {

// Why the store could not do what it was asked: a kind, for the host to say in
// its words, and the platform's text of the failed step, for the log.
struct Failure {
  enum class Kind { WriteFailed, DiskFull, Denied, ReadOnly, BadInput } kind = Kind::WriteFailed;
  std::string cause;
};
// A file error as a failure: the causes a user can do something about keep their kind.
Failure failureOf(const platform::FileError& error);

// Replaces the file with the bytes: written beside it (see writeTemporary), flushed to stable
// storage, renamed over it, the folder flushed.
std::expected<void, Failure> writeFileSafe(const std::filesystem::path& path,
                                           std::string_view bytes);

// writeFileSafe in its two steps, for a caller that wants to do other work
// between them: the bytes written and flushed to a new file of a unique name
// beside it (returns that path; nothing is left when it fails), then the
// rename over the file and the folder flush (a failed rename removes the
// temporary file). discardTemporary drops a temporary file not committed.
std::expected<std::filesystem::path, Failure> writeTemporary(const std::filesystem::path& path,
                                                             std::string_view bytes);
std::expected<void, Failure> commitTemporary(const std::filesystem::path& temporary,
                                             const std::filesystem::path& path);
void discardTemporary(const std::filesystem::path& temporary);

// A file name (without extension) made from what the user typed.
std::string safeName(std::string_view name, std::string_view fallback);

// The first name in folder, from base and extension, under which nothing exists.
std::filesystem::path freePath(const std::filesystem::path& folder, std::string_view base,
                               std::string_view extension);

// Writes a new file for the user under the first free name (base.ext,
// "base (2).ext", ...), created exclusively so that nothing is ever overwritten,
// even when two exports race for one name. Returns the path written.
std::expected<std::filesystem::path, Failure> writeNewFile(const std::filesystem::path& folder,
                                                           std::string_view base,
                                                           std::string_view extension,
                                                           std::string_view bytes);

// Moves a finished temporary file to the first free name the same way (never
// replacing a file). Returns the final path.
std::expected<std::filesystem::path, Failure> publishFile(const std::filesystem::path& temporary,
                                                          const std::filesystem::path& folder,
                                                          std::string_view base,
                                                          std::string_view extension);

}  // namespace store
