// PDF exports under way, by the ticket the page gives each: how far each has come, and
// a cancel that reaches it wherever it is (the browser's run, the packing).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace app {

// One export's state, written by the export and read by the page's questions.
struct ExportProgress {
  enum Stage { kWaiting = 0, kArranging = 1, kWriting = 2 };
  std::atomic<int> stage{kWaiting};
  std::atomic<int> done{0};   // pages written
  std::atomic<int> total{0};  // pages in all, once known
  std::atomic<bool> cancelled{false};
};

// The exports of this run. A ticket is the page's own: 8 to 64 letters, digits, '-' or '_';
// the page asks with it, and only the page that made it knows it.
class ExportBoard {
 public:
  static constexpr std::size_t kMostTickets = 64;
  static bool validTicket(std::string_view ticket);

  // Registers an export under the ticket (a cancel that came first is kept), or returns
  // null for a ticket that is not valid or already running.
  std::shared_ptr<ExportProgress> start(const std::string& ticket);
  void finish(const std::string& ticket);
  // The export's state, or null when no export runs under the ticket.
  std::shared_ptr<const ExportProgress> find(std::string_view ticket) const;
  // Cancels the export under the ticket, or the one that comes with it (a cancel may
  // overtake its export's request). False for a ticket that is not valid.
  bool cancel(const std::string& ticket);

 private:
  struct Entry {
    std::shared_ptr<ExportProgress> progress;
    bool running = false;
  };
  mutable std::mutex lock_;
  std::map<std::string, Entry, std::less<>> exports_;
};

}  // namespace app
