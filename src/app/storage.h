// Where the host's files and the user's files live, and how they are written.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace app {

// The folders the host works in. Made from the system's folders at start, or
// given by a test, so that nothing below reads the environment.
struct Folders {
  std::filesystem::path config;  // the host's files: data, draft, prefs, backups
  std::filesystem::path local;   // browser profiles
  // The user's Documents folder, asked for each time it is needed: finding it
  // reads the system's settings (the shell's known folders on Windows), which
  // the start of the program does without.
  std::function<std::filesystem::path()> documents;

  // documents() / "Pelmora", created (with parents) on every call; a failure to
  // create is ignored (it shows at the write that follows).
  std::filesystem::path output() const;
};

// config: roaming data folder + "KorvidLabels"; local: the per-user local
// folder + "KorvidLabels"; documents: the system's Documents folder, or a
// "Documents" folder inside the config folder when the system names none.
// Never a shared folder or one relative to the current folder: when the
// system names no roaming or local folder (no home folder at all), the cause.
std::expected<Folders, std::string> systemFolders();

// Replaces the file with the bytes: written beside it (see writeTemporary), flushed to stable
// storage, renamed over it, the folder flushed. The error text is the platform's.
std::expected<void, std::string> writeFileSafe(const std::filesystem::path& path,
                                               std::string_view bytes);

// writeFileSafe in its two steps, for a caller that wants to do other work
// between them: the bytes written and flushed to a new file of a unique name
// beside it (returns that path; nothing is left when it fails), then the
// rename over the file and the folder flush (a failed rename removes the
// temporary file). discardTemporary drops a temporary file not committed.
std::expected<std::filesystem::path, platform::FileError> writeTemporary(
    const std::filesystem::path& path, std::string_view bytes);
std::expected<void, std::string> commitTemporary(const std::filesystem::path& temporary,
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
std::expected<std::filesystem::path, std::string> writeNewFile(const std::filesystem::path& folder,
                                                               std::string_view base,
                                                               std::string_view extension,
                                                               std::string_view bytes);

// Moves a finished temporary file to the first free name the same way (never
// replacing a file). Returns the final path.
std::expected<std::filesystem::path, std::string> publishFile(
    const std::filesystem::path& temporary, const std::filesystem::path& folder,
    std::string_view base, std::string_view extension);

}  // namespace app
