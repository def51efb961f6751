// Print jobs: the in-memory job store, the print request record, the kit address.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace app {

// One print job. Never changed once stored, so readers may hold it without the lock.
struct Job {
  std::optional<std::string> Data;                // raw JSON text of "data", as received
  std::optional<std::vector<std::string>> Parts;  // "parts", absent when not sent
  std::chrono::steady_clock::time_point Made;
};

// Jobs live two hours, and are only purged when another job is added.
inline constexpr std::chrono::seconds kJobLife{7200};
// The store holds at most this many jobs and bytes; a new job makes room by
// dropping the oldest. A print window loads its job within moments, so only a
// flood of jobs ever reaches these.
inline constexpr std::size_t kMaxJobs = 32;
inline constexpr std::size_t kMaxJobBytes = 128u << 20;

// A map from job id to job under one lock. The clock is a parameter so that
// expiry can be tested without waiting two hours.
class JobStore {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit JobStore(Clock clock = [] { return std::chrono::steady_clock::now(); });

  // Purges jobs older than kJobLife and, oldest first, those past the bounds;
  // stores the new one, returns its id.
  std::string add(std::optional<std::string> data, std::optional<std::vector<std::string>> parts);
  // The job, or null when the id is unknown (or its job was purged).
  std::shared_ptr<const Job> get(std::string_view id) const;
  std::size_t size() const;

 private:
  Clock clock_;
  mutable std::mutex lock_;
  std::map<std::string, std::shared_ptr<const Job>, std::less<>> jobs_;
  std::size_t bytes_ = 0;
};

// The job members of a print or PDF request: "data" (any JSON value, kept as raw
// text) and "parts" (an array of strings, or absent/null).
struct JobRequest {
  std::optional<std::string> data;
  std::optional<std::vector<std::string>> parts;
};
// Fails with messages::kBadInput when the record is not an object or "parts" has the wrong shape.
std::expected<JobRequest, std::string> readJobRequest(const base::json::Value& record);

// The job as one text, equal for two requests exactly when their "data" texts and parts
// are: what tells that an export is of the job its page was laid out for.
std::string jobText(const JobRequest& job);

// baseUrl + "/kit?job=" + id; auto=1 makes the page print itself and close.
std::string kitAddress(std::string_view baseUrl, std::string_view id, bool autoPrint);

}  // namespace app
