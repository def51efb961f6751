// The Word export route: reads the request, builds the file in memory, writes
// it under a free name in the output folder and opens it.
#include "app/docx_route.h"

#include "app/http.h"
#include "app/launch.h"
#include "app/storage.h"
#include "docx/model.h"
#include "docx/package.h"
#include "platform/platform.h"

namespace app {
namespace {

constexpr std::string_view kSaveFailed = "שמירת קובץ ה-Word לא הצליחה";

struct DocxRequest {
  std::string name;
  docx::Doc doc;
};

std::expected<DocxRequest, std::string> readRequest(const Request& req) {
  const auto body = readBody(req);
  if (!body || !body->root().isObject()) return std::unexpected(std::string(kBadInput));
  DocxRequest out;
  if (auto name = body->root().member("name"); name && !name->isNull()) {
    if (!name->isString()) return std::unexpected(std::string(kBadInput));
    out.name = name->str();
  }
  if (auto doc = body->root().member("doc")) {
    auto read = docx::readDoc(*doc);
    if (!read) return std::unexpected(std::string(kBadInput));
    out.doc = std::move(*read);
  }
  return out;
}

}  // namespace

void addDocxRoutes(Routes& routes) {
  routes.api("/api/docx", true, [](const Request& req) -> ApiResult {
    auto request = readRequest(req);
    if (!request) return std::unexpected(request.error());
    const auto& doc = request->doc;
    auto bytes = docx::makeDocx(doc.title, doc.credit, doc.blocks);
    if (!bytes) return std::unexpected(std::string(kSaveFailed));
    // The whole file exists in memory before its name does: the exclusive
    // create never replaces a file, and a failed write leaves nothing behind.
    const auto path =
        writeNewFile(outputDir(), safeName(request->name, "Pelmora"), ".docx", *bytes);
    if (!path) return std::unexpected(std::string(kSaveFailed));
    openFile(platform::pathText(*path));
    return nlohmann::json{{"path", platform::pathText(*path)}};
  });
}

}  // namespace app
