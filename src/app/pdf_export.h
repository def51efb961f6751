// PDF export: a headless browser prints a job's kit page to a file in the output folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/export_progress.h"
#include "app/pdf_browser.h"
#include "store/leftovers.h"

namespace app {

inline constexpr std::chrono::seconds kPdfTimeLimit{120};
inline constexpr std::uintmax_t kPdfMinBytes = 500;
// A large export is printed in parts at once, each by a process of its own, on as many
// processors: a part of at least this many pages, at most this many parts.
inline constexpr int kPdfPagesPerPart = 5;
inline constexpr int kPdfMostParts = 4;

// The number of parts an export of `pages` pages is printed in (1 when the number is not
// known, 0 or less).
int pdfParts(int pages);

// Prints the page at `address` into folder/base.pdf, or the first free
// "base (n).pdf" when that is taken at the moment the file is finished. The browser, with
// its profile in profile, writes the file in the folder `parts` first (never in the output
// folder, where only the finished PDF appears, by one rename); it is packed and its pages
// set on the true A4 sheet (pdf::pack). One export runs at a time. `progress` (when given)
// shows how far it has come and cancels it: the browser is stopped, or the packing, and
// nothing is left. Returns the final path, or what went wrong and why.
// With `kept`, the page is printed by that browser, kept between exports; when it cannot
// start, stops answering or fails, the export is made once more by a browser run of its
// own (the log says why), so it never fails where that run would have worked.
struct PdfFailure {
  enum class Kind { NoBrowser, Cancelled, Failed } kind;
  std::string cause;  // for the log
};

struct PdfFile {
  std::filesystem::path path;
  std::string note;  // for the log: why the file was not packed or set on A4; mostly empty
};
// Removes the files of exports that never ended (the program was closed, or the computer
// went off, while one ran): only the exports' own names, and only those not written for
// store::kLeftoverAge, so an export of another running copy keeps its file.
store::Removed clearUnfinishedExports(const std::filesystem::path& parts);

// Starts the kept browser ahead of an export that is likely to come, and with a `job`
// (jobText) has it lay out the page at `address` in `parts` parts (see PdfBrowser::prepare);
// nothing when there is no browser.
bool pdfBrowserFound();
void preparePDF(PdfBrowser& kept, const std::string& job = {}, const std::string& address = {},
                int parts = 1);

// `job` (jobText of the job at `address`) lets the kept browser print the pages it laid out
// ahead for the same job. The kept browser prints the page in `pieces` parts at once (see
// pdfParts), joined into one file; parts that do not join are printed again as one.
std::expected<PdfFile, PdfFailure> printPDF(
    const std::string& address, const std::filesystem::path& folder, std::string_view base,
    const std::filesystem::path& profile, const std::filesystem::path& parts,
    ExportProgress* progress = nullptr, PdfBrowser* kept = nullptr, const std::string& job = {},
    int pieces = 1);

}  // namespace app
