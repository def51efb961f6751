// Where the host's files and the user's files live.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace app {

// The folders the host works in. Made from the system's folders at start, or
// given by a test, so that nothing below reads the environment.
struct Folders {
  std::filesystem::path config;  // the host's files: data, draft, prefs, backups
  std::filesystem::path local;   // browser profiles, and the PDF exports while they are made
  // The user's Documents folder, asked for each time it is needed: finding it
  // reads the system's settings (the shell's known folders on Windows), which
  // the start of the program does without.
  std::function<std::filesystem::path()> documents;

  // documents() / "Pelmora", created (with parents) on every call; a failure to
  // create is ignored (it shows at the write that follows).
  std::filesystem::path output() const;
  // local / "exports": where the browser writes a PDF and the host packs it, out of the
  // user's sight until the finished file is moved into the output folder.
  std::filesystem::path exports() const { return local / "exports"; }
};

// config: roaming data folder + "KorvidLabels"; local: the per-user local
// folder + "KorvidLabels"; documents: the system's Documents folder, or a
// "Documents" folder inside the config folder when the system names none.
// Never a shared folder or one relative to the current folder: when the
// system names no roaming or local folder (no home folder at all), the cause.
std::expected<Folders, std::string> systemFolders();

}  // namespace app
