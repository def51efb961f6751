// Print jobs: /api/print stores a job and opens the kit window that prints it,
// /kit serves the kit page of a job, /api/pdf prints a job to a PDF file.
#include <thread>

#include "app/launch.h"
#include "app/messages.h"
#include "app/pages.h"
#include "app/pdf_export.h"
#include "app/route_handlers.h"
#include "app/services.h"
#include "platform/platform.h"
#include "store/files.h"

namespace app::handlers {
namespace {}  // namespace

ApiResult print(Services& s, const Request& req) {
  const auto body = readBody(req, 2);
  if (!body) return std::unexpected(std::string(messages::kBadInput));
  auto job = readJobRequest(body->root());
  if (!job) return std::unexpected(job.error());
  const std::string id = s.jobs.add(std::move(job->data), std::move(job->parts));
  // The window opens on its own task: the reply never waits for the browser.
  std::thread([local = s.folders.local, address = kitAddress(s.host.baseUrl(), id, true)] {
    openApp(local, address, 1000, 800, true);
  }).detach();
  return std::nullopt;
}

Response kit(Services& s, const Request& req) {
  const auto job = s.jobs.get(req.queryValue("job"));
  if (!job) return textReply(404, messages::kKitGone);
  return pageReply(fillPage(kitTemplate(), s.host.token(), job->Data, job->Parts));
}

ApiResult pdf(Services& s, const Request& req) {
  const auto body = readBody(req, 2);
  if (!body) return std::unexpected(std::string(messages::kBadInput));
  const auto record = body->root();
  auto job = readJobRequest(record);
  if (!job) return std::unexpected(job.error());
  std::string name;
  if (const auto member = record.member("name"); member && !member->isNull()) {
    if (!member->isString()) return std::unexpected(std::string(messages::kBadInput));
    name = member->str();
  }

  // The idle watch leaves the host running while the export lasts.
  const Host::Busy busy(s.host);
  const std::string id = s.jobs.add(std::move(job->data), std::move(job->parts));
  const auto done = printPDF(kitAddress(s.host.baseUrl(), id, false), s.folders.output(),
                             store::safeName(name, "Pelmora"), s.folders.local / "print");
  if (!done) return failWith(s, req, done.error().message, done.error().cause);
  if (!done->note.empty()) s.log.write(done->note);
  const std::string path = platform::pathText(done->path);
  openFile(path);
  return nlohmann::json{{"path", path}};
}

}  // namespace app::handlers
