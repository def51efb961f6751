// Print jobs: the in-memory job store, the print request record, /api/print and /kit.
#include "app/jobs.h"

#include <thread>

#include "app/http.h"
#include "app/launch.h"
#include "app/lifetime.h"
#include "app/pages.h"

namespace app {

namespace {

constexpr std::string_view kGoneText = "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.";

JobStore& store() {
  static JobStore jobs;
  return jobs;
}

}  // namespace

JobStore::JobStore(Clock clock) : clock_(std::move(clock)) {}

std::string JobStore::add(std::optional<std::string> data,
                          std::optional<std::vector<std::string>> parts) {
  auto job = std::make_shared<Job>(Job{std::move(data), std::move(parts), {}});
  std::lock_guard hold(lock_);
  const auto now = clock_();
  job->Made = now;
  std::erase_if(jobs_, [now](const auto& entry) { return now - entry.second->Made > kJobLife; });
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

std::string addJob(std::optional<std::string> data, std::optional<std::vector<std::string>> parts) {
  return store().add(std::move(data), std::move(parts));
}

std::shared_ptr<const Job> getJob(std::string_view id) { return store().get(id); }

std::expected<JobRequest, std::string> readJobRequest(const json::Value& record) {
  if (!record.isObject()) return std::unexpected(std::string(kBadInput));
  JobRequest out;
  if (const auto data = record.member("data")) out.data = std::string(data->raw());
  if (const auto parts = record.member("parts"); parts && !parts->isNull()) {
    if (!parts->isArray()) return std::unexpected(std::string(kBadInput));
    std::vector<std::string> texts;
    for (const auto& item : parts->items()) {
      if (!item.isString()) return std::unexpected(std::string(kBadInput));
      texts.push_back(item.str());
    }
    out.parts = std::move(texts);
  }
  return out;
}

std::string kitAddress(std::string_view id, bool autoPrint) {
  return baseUrl() + (autoPrint ? "/kit?auto=1&job=" : "/kit?job=") + std::string(id);
}

void addJobRoutes(Routes& routes) {
  routes.api("/api/print", true, [](const Request& req) -> ApiResult {
    const auto body = readBody(req, 2);
    if (!body) return std::unexpected(std::string(kBadInput));
    auto job = readJobRequest(body->root());
    if (!job) return std::unexpected(job.error());
    const std::string id = addJob(std::move(job->data), std::move(job->parts));
    // The window opens on its own task: the reply never waits for the browser.
    std::thread([address = kitAddress(id, true)] { openApp(address, 1000, 800, true); }).detach();
    return std::nullopt;
  });

  routes.page("/kit", [](const Request& req) {
    const auto job = getJob(req.queryValue("job"));
    if (!job) return textReply(404, kGoneText);
    return pageReply(fillPage(kitTemplate(), job->Data, job->Parts));
  });
}

}  // namespace app
