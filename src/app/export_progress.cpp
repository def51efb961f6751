// PDF exports under way, by the ticket the page gives each.
#include "app/export_progress.h"

#include <algorithm>

namespace app {

bool ExportBoard::validTicket(std::string_view ticket) {
  return ticket.size() >= 8 && ticket.size() <= 64 &&
         std::all_of(ticket.begin(), ticket.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
         });
}

std::shared_ptr<ExportProgress> ExportBoard::start(const std::string& ticket) {
  if (!validTicket(ticket)) return nullptr;
  std::lock_guard hold(lock_);
  auto& e = exports_[ticket];
  if (e.running) return nullptr;
  if (!e.progress) e.progress = std::make_shared<ExportProgress>();
  e.running = true;
  return e.progress;
}

void ExportBoard::finish(const std::string& ticket) {
  std::lock_guard hold(lock_);
  exports_.erase(ticket);
}

std::shared_ptr<const ExportProgress> ExportBoard::find(std::string_view ticket) const {
  std::lock_guard hold(lock_);
  auto it = exports_.find(ticket);
  return it == exports_.end() || !it->second.running ? nullptr : it->second.progress;
}

bool ExportBoard::cancel(const std::string& ticket) {
  if (!validTicket(ticket)) return false;
  std::lock_guard hold(lock_);
  auto it = exports_.find(ticket);
  if (it == exports_.end()) {
    // Cancels of exports that never came are few; past the bound one of them goes, so the
    // board stays small.
    if (exports_.size() >= kMostTickets) {
      auto idle = std::find_if(exports_.begin(), exports_.end(),
                               [](const auto& kv) { return !kv.second.running; });
      if (idle != exports_.end()) exports_.erase(idle);
    }
    it = exports_.emplace(ticket, Entry{std::make_shared<ExportProgress>(), false}).first;
  }
  it->second.progress->cancelled = true;
  return true;
}

}  // namespace app
