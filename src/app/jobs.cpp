// Print jobs: the in-memory job store, the print request record, the kit address.
#include "app/jobs.h"

#include <algorithm>

#include "app/host.h"
#include "app/http.h"
#include "app/messages.h"

namespace app {

namespace {

std::size_t sizeOf(const Job& job) {
  std::size_t n = job.Data ? job.Data->size() : 0;
  if (job.Parts) {
    for (const auto& part : *job.Parts) n += part.size();
  }
  return n;
}

}  // namespace

JobStore::JobStore(Clock clock) : clock_(std::move(clock)) {}

std::string JobStore::add(std::optional<std::string> data,
                          std::optional<std::vector<std::string>> parts) {
  auto job = std::make_shared<Job>(Job{std::move(data), std::move(parts), {}});
  std::lock_guard hold(lock_);
  const auto now = clock_();
  job->Made = now;
  const std::size_t size = sizeOf(*job);
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (now - it->second->Made > kJobLife) {
      bytes_ -= sizeOf(*it->second);
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
  while (!jobs_.empty() && (jobs_.size() >= kMaxJobs || bytes_ + size > kMaxJobBytes)) {
    auto oldest = std::min_element(jobs_.begin(), jobs_.end(), [](const auto& a, const auto& b) {
      return a.second->Made < b.second->Made;
    });
    bytes_ -= sizeOf(*oldest->second);
    jobs_.erase(oldest);
  }
  bytes_ += size;
  std::string id = randomHex(10);
  while (jobs_.contains(id)) id = randomHex(10);
  jobs_.emplace(id, std::move(job));
  return id;
}

std::shared_ptr<const Job> JobStore::get(std::string_view id) const {
  std::lock_guard hold(lock_);
  const auto it = jobs_.find(id);
  return it == jobs_.end() ? nullptr : it->second;
}

std::size_t JobStore::size() const {
  std::lock_guard hold(lock_);
  return jobs_.size();
}

std::expected<JobRequest, std::string> readJobRequest(const base::json::Value& record) {
  if (!record.isObject()) return std::unexpected(std::string(messages::kBadInput));
  JobRequest out;
  if (const auto data = record.member("data")) out.data = std::string(data->raw());
  if (const auto parts = record.member("parts"); parts && !parts->isNull()) {
    if (!parts->isArray()) return std::unexpected(std::string(messages::kBadInput));
    std::vector<std::string> texts;
    for (const auto& item : parts->items()) {
      if (!item.isString()) return std::unexpected(std::string(messages::kBadInput));
      texts.push_back(item.str());
    }
    out.parts = std::move(texts);
  }
  return out;
}

std::string jobText(const JobRequest& job) {
  // Each piece after its length, so that no two jobs make the same text.
  std::string out;
  const auto piece = [&out](std::string_view text) {
    out += std::to_string(text.size());
    out += ':';
    out += text;
  };
  out += job.data ? 'd' : '-';
  if (job.data) piece(*job.data);
  out += job.parts ? 'p' : '-';
  if (job.parts)
    for (const auto& part : *job.parts) piece(part);
  return out;
}

std::string kitAddress(std::string_view baseUrl, std::string_view id, bool autoPrint) {
  return std::string(baseUrl) + (autoPrint ? "/kit?auto=1&job=" : "/kit?job=") + std::string(id);
}

}  // namespace app
