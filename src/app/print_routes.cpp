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

namespace {

// What the page shows for an export that failed.
std::string_view pdfFailureMessage(PdfFailure::Kind kind) {
  switch (kind) {
    case PdfFailure::Kind::NoBrowser:
      return messages::kPdfNeedsEdge;
    case PdfFailure::Kind::Cancelled:
      return messages::kPdfCancelled;
    case PdfFailure::Kind::Failed:
      break;
  }
  return messages::kPdfFailed;
}

// The member "ticket" of a record: a text, or nothing when absent or null. Fails on a
// member of another kind, or a text that is no ticket.
std::expected<std::string, std::string> ticketOf(const base::json::Value& record) {
  if (!record.isObject()) return std::unexpected(std::string(messages::kBadInput));
  const auto member = record.member("ticket");
  if (!member || member->isNull()) return std::string();
  if (!member->isString() || !ExportBoard::validTicket(member->str()))
    return std::unexpected(std::string(messages::kBadInput));
  return member->str();
}

// The number of pages the editor counted for the job ("pages"), telling how large the
// export is: 0 when absent.
std::expected<int, std::string> pagesOf(const base::json::Value& record) {
  const auto member = record.member("pages");
  if (!member || member->isNull()) return 0;
  const auto pages = member->isNumber() ? member->integer() : std::nullopt;
  if (!pages || *pages < 0) return std::unexpected(std::string(messages::kBadInput));
  return static_cast<int>(std::min<long long>(*pages, 1 << 20));
}

}  // namespace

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
  const auto ticket = ticketOf(record);
  if (!ticket) return std::unexpected(ticket.error());
  const auto pages = pagesOf(record);
  if (!pages) return std::unexpected(pages.error());

  // The idle watch leaves the host running while the export lasts.
  const Host::Busy busy(s.host);
  std::shared_ptr<ExportProgress> progress;
  if (!ticket->empty()) {
    progress = s.exports.start(*ticket);
    if (!progress) return std::unexpected(std::string(messages::kBadInput));
  }
  const std::string text = jobText(*job);
  const std::string id = s.jobs.add(std::move(job->data), std::move(job->parts));
  const auto done =
      printPDF(kitAddress(s.host.baseUrl(), id, false), s.folders.output(),
               store::safeName(name, "Pelmora"), s.folders.local / "print", s.folders.exports(),
               progress.get(), &s.pdfBrowser, text, pdfParts(*pages));
  if (progress) s.exports.finish(*ticket);
  if (!done) return failWith(s, req, pdfFailureMessage(done.error().kind), done.error().cause);
  if (!done->note.empty()) s.log.write(done->note);
  const std::string path = platform::pathText(done->path);
  openFile(path);
  return nlohmann::json{{"path", path}};
}

// An export is likely: the browser is started, and with the job it would export (as /api/pdf
// takes it) that job's page is laid out. A request that is no job only starts the browser
// (with "pages", the pages of the export likely to come); what is wrong with a job is said
// by its export, not here.
ApiResult pdfReady(Services& s, const Request& req) {
  const auto body = readBody(req, 2);
  if (!body) return std::nullopt;
  auto job = readJobRequest(body->root());
  const auto pages = pagesOf(body->root());
  if (!job || !job->data || !pages || !pdfBrowserFound()) {
    preparePDF(s.pdfBrowser, {}, {}, pdfParts(pages.value_or(0)));
    return std::nullopt;
  }
  const std::string text = jobText(*job);
  const std::string id = s.jobs.add(std::move(job->data), std::move(job->parts));
  preparePDF(s.pdfBrowser, text, kitAddress(s.host.baseUrl(), id, false), pdfParts(*pages));
  return std::nullopt;
}

ApiResult pdfState(Services& s, const Request& req) {
  const auto body = readBody(req, 1);
  if (!body) return std::unexpected(std::string(messages::kBadInput));
  const auto ticket = ticketOf(body->root());
  if (!ticket || ticket->empty()) return std::unexpected(std::string(messages::kBadInput));
  const auto progress = s.exports.find(*ticket);
  if (!progress) return nlohmann::json{{"stage", ""}};
  static constexpr const char* kStages[] = {"waiting", "arranging", "writing"};
  return nlohmann::json{{"stage", kStages[progress->stage.load()]},
                        {"done", progress->done.load()},
                        {"total", progress->total.load()}};
}

ApiResult pdfCancel(Services& s, const Request& req) {
  const auto body = readBody(req, 1);
  if (!body) return std::unexpected(std::string(messages::kBadInput));
  const auto ticket = ticketOf(body->root());
  if (!ticket || ticket->empty() || !s.exports.cancel(*ticket))
    return std::unexpected(std::string(messages::kBadInput));
  return std::nullopt;
}

}  // namespace app::handlers
