// The browser that makes PDF files, kept running between exports: started with the first
// export, driven over the DevTools protocol on its pipes (platform::BrowserPipe), ended a
// few minutes after the last export or with the host. Each export gets a browser context
// of its own (nothing of one job's page is left for the next), closed after it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/export_progress.h"

namespace platform {
class BrowserPipe;
}

namespace app {

// How long the browser is kept after an export; it costs memory while it waits.
inline constexpr std::chrono::minutes kPdfBrowserKeep{3};
// How long a browser that could not be started or driven is left alone.
inline constexpr std::chrono::minutes kPdfBrowserRetry{10};
// How long a page laid out ahead of an export waits for it; it costs memory while it waits.
inline constexpr std::chrono::seconds kPdfAheadKeep{60};
// How long a browser may take to answer its first message; one that does not answer by
// then is taken as one that cannot be driven this way.
inline constexpr std::chrono::seconds kPdfBrowserStart{20};

struct BrowserPrintFailure {
  enum class Kind {
    Unavailable,  // the browser did not start or does not speak the protocol: print otherwise
    Broke,        // it ended or its page crashed during the export: print otherwise
    Cancelled,
    TimedOut,  // the page or the printing took longer than the export may
    Failed,    // the page did not load, or the browser refused to print it
  } kind;
  std::string cause;  // for the log
};

// What the kept browser printed: the PDF of each part of the export, in order, each as the
// browser wrote it, and whether its pages had been laid out ahead.
struct BrowserPrinted {
  std::vector<std::string> files;
  bool ahead = false;
};

// The address of part `part` of `parts` of the kit page at `address` (the page prints that
// run of its sheets); the address itself for an export in one part.
std::string partAddress(const std::string& address, int part, int parts);

class PdfBrowser {
 public:
  // The browser keeps its profile in `profile`, a folder of its own: a second browser
  // started on the same profile would hand its work to the first.
  explicit PdfBrowser(std::filesystem::path profile,
                      std::chrono::steady_clock::duration keep = kPdfBrowserKeep);
  ~PdfBrowser();
  PdfBrowser(const PdfBrowser&) = delete;
  PdfBrowser& operator=(const PdfBrowser&) = delete;

  // Prints the page at `address` by `deadline`, in `parts` parts at once (see partAddress),
  // each by a page of its own in a browser context of its own, so each in a process of its
  // own; a part that tells it has no sheets is not printed. The browser is started with
  // `command` when none is running. `progress` is told the number of pages once they are
  // laid out, and its cancel closes the job's contexts (or ends the browser) at once. Pages
  // laid out ahead for the same `job` in as many parts (see prepare) are printed as they
  // are, or waited for while they are being laid out.
  std::expected<BrowserPrinted, BrowserPrintFailure> print(
      const std::vector<std::string>& command, const std::string& address, const std::string& job,
      int parts, ExportProgress& progress, std::chrono::steady_clock::time_point deadline);

  // Starts the browser with `command` and makes the first export's page ready, on the
  // browser's own thread, unless it runs already (or could not be started a moment ago):
  // for when an export is likely to come, so that it does not wait for the start; as many
  // pages as its `parts` are made ready, in the browser's idle time. With a
  // `job` (the job's text, as print() is given it), the page at `address` is loaded and
  // laid out too, in `parts` parts, not printed, for an export of that job; only the newest
  // such job is kept, for kPdfAheadKeep. Never waits for the browser.
  void prepare(const std::vector<std::string>& command, const std::string& job = {},
               const std::string& address = {}, int parts = 1);

  // Ends the browser now (it is started again by the next export).
  void end();

  const std::filesystem::path& profile() const { return profile_; }

 private:
  // A page ready for an export: a browser context of its own with one target in it, the
  // session that drives it attached.
  struct Page {
    std::string context, session;
  };
  // The pages of the parts of an export laid out ahead, and their numbers of sheets; `key`
  // tells the export they are for (the job's text and its number of parts).
  struct Ahead {
    std::string key;
    std::vector<Page> pages;
    std::vector<int> counts;
    std::chrono::steady_clock::time_point made;
  };
  struct Wanted {
    std::string key, address;
    int parts = 1;
  };
  // `count` new pages, made at once; the first answer is awaited until `deadline`, and
  // running out of time there means `late`.
  std::expected<std::vector<Page>, BrowserPrintFailure> openPages(
      std::size_t count, std::chrono::steady_clock::time_point deadline,
      BrowserPrintFailure::Kind late);
  // The spare pages and as many more as make `count`; pages made are in *made even when
  // making the rest fails (their contexts are to be closed).
  std::expected<void, BrowserPrintFailure> takePages(std::size_t count,
                                                     std::chrono::steady_clock::time_point deadline,
                                                     BrowserPrintFailure::Kind late,
                                                     std::vector<Page>& made);
  void layOutAhead();
  void watchIdle();
  void forget();  // of a browser that is gone: what it held

  const std::filesystem::path profile_;
  std::mutex lock_;  // one export at a time, and the browser's end
  std::condition_variable woken_;
  std::unique_ptr<platform::BrowserPipe> pipe_;
  std::string buffer_;  // what the browser wrote that is not yet a whole message
  std::int64_t nextId_ = 1;
  std::vector<Page> spares_;           // the next export's pages, made after the last one
  std::size_t spareCount_ = 1;         // how many of them are kept ready
  std::vector<std::string> finished_;  // contexts of pages done with, to be closed
  std::optional<Ahead> ahead_;         // the pages laid out ahead, when there are
  std::vector<std::string> wanted_;    // the command of a start asked for by prepare()
  std::chrono::steady_clock::duration keep_;
  std::chrono::steady_clock::time_point lastUse_;
  // A browser that could not be driven is not tried again before then.
  std::chrono::steady_clock::time_point retryAfter_{};
  std::string whyNot_;
  bool stopping_ = false;
  // What is to be laid out ahead, and the job being laid out now or ready: under their own
  // lock, never held while the browser is talked to, so that asking never waits for it.
  // A job's text here is its text and its number of parts (see aheadKey).
  std::mutex aheadLock_;
  std::optional<Wanted> wantedAhead_;
  std::string laying_, readyJob_, printing_;  // printing_: the job of the export under way
  std::atomic<bool> abandon_{false};  // the page being laid out is for a job no longer wanted
  std::atomic<int> waiting_{0};       // exports waiting for the lock
  std::thread idle_;
};

}  // namespace app
