// CSV export and the command that opens the output folder.
#include "app/exports.h"

#include "app/http.h"
#include "app/launch.h"
#include "app/storage.h"
#include "platform/platform.h"

namespace app {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kSaveFailed = "השמירה לא הצליחה";

// A string member, empty when absent or null; nullopt when it has another type.
std::optional<std::string> textMember(const json::Value& record, std::string_view key) {
  const auto member = record.member(key);
  if (!member || member->isNull()) return std::string();
  if (!member->isString()) return std::nullopt;
  return member->str();
}

}  // namespace

void addExportRoutes(Routes& routes) {
  routes.api("/api/csv", true, [](const Request& req) -> ApiResult {
    const auto body = readBody(req, 1);
    if (!body || !body->root().isObject()) return std::unexpected(std::string(kBadInput));
    const auto name = textMember(body->root(), "name");
    const auto text = textMember(body->root(), "text");
    if (!name || !text) return std::unexpected(std::string(kBadInput));

    // The page's text goes out byte for byte, behind the byte-order mark.
    std::string bytes(kByteOrderMark);
    bytes += *text;
    const auto path = writeNewFile(outputDir(), safeName(*name, "Pelmora"), ".csv", bytes);
    if (!path) return std::unexpected(std::string(kSaveFailed));
    openFile(platform::pathText(*path));
    return nlohmann::json{{"path", platform::pathText(*path)}};
  });

  routes.api("/api/folder", false, [](const Request&) -> ApiResult {
    openFile(platform::pathText(outputDir()));
    return std::nullopt;
  });
}

}  // namespace app
