// PDF export: a headless browser prints a job's kit page to a file in the output folder.
#include "app/pdf_export.h"

#include <mutex>
#include <system_error>
#include <vector>

#include "app/barcode_text.h"
#include "app/launch.h"
#include "pdf/pack.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "store/files.h"
#include "store/leftovers.h"

namespace app {

namespace {

namespace fs = std::filesystem;

// The file exists and holds at least kPdfMinBytes.
bool plausible(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return !ec && size >= kPdfMinBytes;
}

// A headless browser's command line, program first: the choices every PDF run shares,
// with `own` (the run's profile and switches) among them. Extras come last.
std::vector<std::string> headlessCommand(const std::string& browser, std::vector<std::string> own) {
  std::vector<std::string> args{browser, "--headless=new", "--disable-gpu", "--no-first-run"};
  for (auto& arg : own) args.push_back(std::move(arg));
  // Untagged output: the structure tree of a sheet of labels (one entry per drawn
  // box) serves no reader, and makes the file five to ten times larger and its
  // writing a third slower.
  args.push_back("--disable-pdf-tagging");
  for (auto& extra : platform::browserExtraArgs()) args.push_back(std::move(extra));
  return args;
}

// The headless run's command line, program first. Extras go before the address.
std::vector<std::string> pdfCommand(const std::string& browser, const fs::path& profile,
                                    const fs::path& temporary, const std::string& address) {
  auto args = headlessCommand(browser, {
                                           "--no-pdf-header-footer",
                                           "--user-data-dir=" + platform::pathText(profile),
                                           "--run-all-compositor-stages-before-draw",
                                           "--virtual-time-budget=8000",
                                           "--print-to-pdf=" + platform::pathText(temporary),
                                       });
  args.push_back(address);
  return args;
}

// The kept browser's command line, program first: the same browser and profile choices
// as a run of its own, without the page (it is given each export over the pipe).
std::vector<std::string> keptCommand(const std::string& browser, const fs::path& profile) {
  return headlessCommand(browser, {"--user-data-dir=" + platform::pathText(profile)});
}

// The browser's file rewritten smaller in place, its pages set on the true A4 sheet (see
// pdf::pack) and the codes' fonts giving their digits as text, telling the export how many
// pages are written. A file the packer does not take, or one that cannot be read or written
// again, stays as the browser wrote it. Returns what the log should know: why the file, its
// pages or a code's font stayed as they were, or nothing.
std::string pack(const fs::path& file, ExportProgress& progress) {
  auto bytes = platform::readFile(file);
  if (!bytes) return "PDF kept as the browser wrote it: " + bytes.error();
  std::string unmoved;
  pdf::Retexted retexted;
  auto packed = pdf::pack(
      *bytes, &unmoved,
      [&](int done, int total) {
        progress.total = total;
        progress.done = done;
        return !progress.cancelled.load();
      },
      &barcodeFontText(), &retexted);
  if (!packed) return "PDF kept as the browser wrote it: " + packed.error();
  auto moved = store::writeTemporary(file, *packed);
  if (!moved) return "PDF kept as the browser wrote it: " + moved.error().cause;
  if (auto done = store::commitTemporary(*moved, file); !done) {
    store::discardTemporary(*moved);
    return "PDF kept as the browser wrote it: " + done.error().cause;
  }
  std::string note = unmoved.empty() ? std::string() : "PDF pages not set on A4: " + unmoved;
  if (retexted.kept > 0)
    note += (note.empty() ? "" : "; ") + std::to_string(retexted.kept) +
            " barcode font(s) kept with the browser's text: their map was not read with certainty";
  return note;
}

// The browser's file and the packer's temporary copy of it, in the exports folder.
bool unfinishedName(std::string_view name) {
  return name.starts_with("export") && (name.ends_with(".part") || store::isTemporaryName(name));
}

void drop(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

// Guards the print profile folder and the folder of unfinished files: one export at a
// time.
std::mutex printLock;

}  // namespace

store::Removed clearUnfinishedExports(const fs::path& parts) {
  return store::removeLeftovers(parts, unfinishedName);
}

bool pdfBrowserFound() { return !edgePath().empty(); }

void preparePDF(PdfBrowser& kept, const std::string& job, const std::string& address) {
  const std::string browser = edgePath();
  if (!browser.empty()) kept.prepare(keptCommand(browser, kept.profile()), job, address);
}

std::expected<PdfFile, PdfFailure> printPDF(const std::string& address, const fs::path& folder,
                                            std::string_view base, const fs::path& profile,
                                            const fs::path& parts, ExportProgress* watched,
                                            PdfBrowser* kept, const std::string& job) {
  ExportProgress own;
  ExportProgress& progress = watched ? *watched : own;
  const std::string browser = edgePath();
  if (browser.empty())
    return std::unexpected(PdfFailure{PdfFailure::Kind::NoBrowser, "no browser found"});
  const PdfFailure cancelled{PdfFailure::Kind::Cancelled, "cancelled"};

  // One export at a time: a second browser on the same print profile hands its work to
  // the first and ends without writing its file.
  std::lock_guard one(printLock);
  if (progress.cancelled) return std::unexpected(cancelled);
  clearUnfinishedExports(parts);
  // The browser writes outside the output folder, under a name claimed exclusively; the
  // finished file arrives there whole, by one rename.
  std::error_code made;
  fs::create_directories(parts, made);
  const auto temporary = store::writeNewFile(parts, "export", ".part", "");
  if (!temporary)
    return std::unexpected(PdfFailure{PdfFailure::Kind::Failed, temporary.error().cause});

  // Only the file tells whether the run worked: exit codes, time-outs and start failures
  // all end up in the same check.
  progress.stage = ExportProgress::kArranging;
  std::string why;  // why the kept browser did not make the file
  bool printed = false;
  bool ahead = false;
  if (kept) {
    auto done = kept->print(keptCommand(browser, kept->profile()), address, job, *temporary,
                            progress, std::chrono::steady_clock::now() + kPdfTimeLimit);
    if (!done && done.error().kind == BrowserPrintFailure::Kind::Cancelled) {
      drop(*temporary);
      return std::unexpected(cancelled);
    }
    printed = done && plausible(*temporary);
    ahead = printed && *done;
    if (!printed)
      why = "PDF made by a browser run of its own, the kept browser failed: " +
            (done ? std::string("it wrote no PDF") : done.error().cause);
  }
  if (!printed)
    platform::runWithLimit(pdfCommand(browser, profile, *temporary, address), true, kPdfTimeLimit,
                           &progress.cancelled);
  if (progress.cancelled) {
    drop(*temporary);
    return std::unexpected(cancelled);
  }
  if (!plausible(*temporary)) {
    drop(*temporary);
    return std::unexpected(
        PdfFailure{PdfFailure::Kind::Failed, (why.empty() ? std::string() : why + "; ") +
                                                 "the browser wrote no PDF (under " +
                                                 std::to_string(kPdfMinBytes) + " bytes)"});
  }
  progress.stage = ExportProgress::kWriting;
  std::string note = pack(*temporary, progress);
  if (!why.empty()) note = note.empty() ? why : why + "; " + note;
  if (ahead) {
    const std::string laid = "PDF printed from its page laid out ahead";
    note = note.empty() ? laid : laid + "; " + note;
  }
  if (progress.cancelled) {
    drop(*temporary);
    return std::unexpected(cancelled);
  }
  auto published = store::publishFile(*temporary, folder, base, ".pdf");
  if (!published) {
    drop(*temporary);
    return std::unexpected(PdfFailure{PdfFailure::Kind::Failed, published.error().cause});
  }
  return PdfFile{*published, std::move(note)};
}

}  // namespace app
