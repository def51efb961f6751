// PDF export: a headless browser prints a job's kit page to a file in the output folder.
#include "app/pdf_export.h"

#include <algorithm>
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

// The browser's files (the parts of one export, in order) as the one file the user gets:
// packed smaller, its pages set on the true A4 sheet (see pdf::pack) and the codes' fonts
// giving their digits as text, telling the export how many pages are written. A single file
// the packer does not take stays as the browser wrote it; parts that do not pack together
// give nothing (the export is then printed again in one part). `note` says what the log
// should know: why the file, its pages or a code's font stayed as they were, or nothing.
struct Packed {
  std::string bytes, note;
};
std::expected<Packed, std::string> pack(const std::vector<std::string>& files,
                                        ExportProgress& progress) {
  std::string unmoved;
  pdf::Retexted retexted;
  const std::vector<std::string_view> views(files.begin(), files.end());
  auto packed = pdf::pack(
      views, &unmoved,
      [&](int done, int total) {
        progress.total = total;
        progress.done = done;
        return !progress.cancelled.load();
      },
      &barcodeFontText(), &retexted);
  if (!packed) {
    if (files.size() > 1) return std::unexpected(packed.error());
    return Packed{files.front(), "PDF kept as the browser wrote it: " + packed.error()};
  }
  std::string note = unmoved.empty() ? std::string() : "PDF pages not set on A4: " + unmoved;
  if (retexted.kept > 0)
    note += (note.empty() ? "" : "; ") + std::to_string(retexted.kept) +
            " barcode font(s) kept with the browser's text: their map was not read with certainty";
  return Packed{std::move(*packed), std::move(note)};
}

// Adds a sentence to a note for the log.
void add(std::string& note, const std::string& more) {
  if (!more.empty()) note = note.empty() ? more : note + "; " + more;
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

int pdfParts(int pages) {
  return std::clamp(pages / kPdfPagesPerPart, 1, std::min(kPdfMostParts, platform::processors()));
}

void preparePDF(PdfBrowser& kept, const std::string& job, const std::string& address, int parts) {
  const std::string browser = edgePath();
  if (!browser.empty()) kept.prepare(keptCommand(browser, kept.profile()), job, address, parts);
}

std::expected<PdfFile, PdfFailure> printPDF(const std::string& address, const fs::path& folder,
                                            std::string_view base, const fs::path& profile,
                                            const fs::path& parts, ExportProgress* watched,
                                            PdfBrowser* kept, const std::string& job, int pieces) {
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
  // The file is written outside the output folder, under a name claimed exclusively; the
  // finished file arrives there whole, by one rename.
  std::error_code made;
  fs::create_directories(parts, made);
  const auto temporary = store::writeNewFile(parts, "export", ".part", "");
  if (!temporary)
    return std::unexpected(PdfFailure{PdfFailure::Kind::Failed, temporary.error().cause});

  progress.stage = ExportProgress::kArranging;
  std::string note;  // for the log
  bool ahead = false;
  // The browser's PDF of each part, in order: printed by the kept browser in `n` parts, or
  // else in one by a run of its own. Only the files tell whether it worked: exit codes,
  // time-outs and start failures all end up in the same check.
  const auto print = [&](int n) -> std::vector<std::string> {
    if (kept) {
      auto done = kept->print(keptCommand(browser, kept->profile()), address, job, n, progress,
                              std::chrono::steady_clock::now() + kPdfTimeLimit);
      if (done && !done->files.empty() &&
          std::all_of(done->files.begin(), done->files.end(),
                      [](const std::string& file) { return file.size() >= kPdfMinBytes; })) {
        ahead = ahead || done->ahead;
        return std::move(done->files);
      }
      if (progress.cancelled) return {};
      add(note, "PDF made by a browser run of its own, the kept browser failed: " +
                    (done ? std::string("it wrote no PDF") : done.error().cause));
    }
    platform::runWithLimit(pdfCommand(browser, profile, *temporary, address), true, kPdfTimeLimit,
                           &progress.cancelled);
    if (progress.cancelled || !plausible(*temporary)) return {};
    auto bytes = platform::readFile(*temporary);
    if (!bytes) {
      add(note, "the browser's PDF could not be read: " + bytes.error());
      return {};
    }
    return {std::move(*bytes)};
  };
  const auto fail = [&](PdfFailure why) {
    drop(*temporary);
    return std::unexpected(progress.cancelled ? cancelled : std::move(why));
  };
  const auto noPdf = [&] {
    return PdfFailure{PdfFailure::Kind::Failed, (note.empty() ? std::string() : note + "; ") +
                                                    "the browser wrote no PDF (under " +
                                                    std::to_string(kPdfMinBytes) + " bytes)"};
  };
  auto files = print(std::max(pieces, 1));
  if (files.empty()) return fail(noPdf());
  progress.stage = ExportProgress::kWriting;
  auto packed = pack(files, progress);
  if (!packed && !progress.cancelled) {
    add(note, "PDF printed again in one part, its parts did not pack together: " + packed.error());
    progress.stage = ExportProgress::kArranging;
    files = print(1);
    if (files.empty()) return fail(noPdf());
    progress.stage = ExportProgress::kWriting;
    packed = pack(files, progress);
  }
  if (progress.cancelled || !packed) return fail(PdfFailure{PdfFailure::Kind::Failed, note});
  if (files.size() > 1)
    add(note, "PDF printed in " + std::to_string(files.size()) + " parts at once");
  add(note, packed->note);
  if (ahead)
    note = note.empty() ? "PDF printed from its page laid out ahead"
                        : "PDF printed from its page laid out ahead; " + note;
  auto written = store::writeTemporary(*temporary, packed->bytes);
  if (!written) return fail(PdfFailure{PdfFailure::Kind::Failed, written.error().cause});
  if (auto done = store::commitTemporary(*written, *temporary); !done) {
    store::discardTemporary(*written);
    return fail(PdfFailure{PdfFailure::Kind::Failed, done.error().cause});
  }
  if (progress.cancelled) return fail(cancelled);
  auto published = store::publishFile(*temporary, folder, base, ".pdf");
  if (!published) return fail(PdfFailure{PdfFailure::Kind::Failed, published.error().cause});
  return PdfFile{*published, std::move(note)};
}

}  // namespace app
