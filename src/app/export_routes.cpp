// Files made for the user in the output folder: CSV (/api/csv) and Word
// (/api/docx), and the command that opens the folder (/api/folder).
#include "app/config.h"
#include "app/launch.h"
#include "app/messages.h"
#include "app/route_handlers.h"
#include "app/services.h"
#include "docx/model.h"
#include "docx/package.h"
#include "platform/platform.h"
#include "store/files.h"

namespace app::handlers {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A string member, empty when absent or null; nullopt when it has another type.
std::optional<std::string> textMember(const base::json::Value& record, std::string_view key) {
  const auto member = record.member(key);
  if (!member || member->isNull()) return std::string();
  if (!member->isString()) return std::nullopt;
  return member->str();
}

// The request's name, and its document still in the request's text: the
// blocks are read from it as the file is written, so a large table is never
// held as a tree or a model. Refers into req.body.
struct DocxRequest {
  std::string name;
  docx::DocStream doc;
};

std::expected<DocxRequest, std::string> readDocxRequest(const Request& req) {
  const auto body = readBody(req, 1);
  if (!body || !body->root().isObject()) return std::unexpected(std::string(messages::kBadInput));
  DocxRequest out;
  if (auto name = body->root().member("name"); name && !name->isNull()) {
    if (!name->isString()) return std::unexpected(std::string(messages::kBadInput));
    out.name = name->str();
  }
  if (auto doc = body->root().member("doc")) {
    auto read = docx::DocStream::open(doc->raw());
    if (!read) return std::unexpected(std::string(messages::kBadInput));
    out.doc = std::move(*read);
  }
  return out;
}

// Holds one of the few places for a Word document being assembled: each
// build holds its pictures in memory, so only a few run at once.
class WordBuildSlot {
 public:
  explicit WordBuildSlot(std::counting_semaphore<kWordBuilds>& slots) : slots_(slots) {
    slots_.acquire();
  }
  ~WordBuildSlot() { slots_.release(); }
  WordBuildSlot(const WordBuildSlot&) = delete;
  WordBuildSlot& operator=(const WordBuildSlot&) = delete;

 private:
  std::counting_semaphore<kWordBuilds>& slots_;
};

}  // namespace

ApiResult csv(Services& s, const Request& req) {
  const auto body = readBody(req, 1);
  if (!body || !body->root().isObject()) return std::unexpected(std::string(messages::kBadInput));
  const auto name = textMember(body->root(), "name");
  const auto text = textMember(body->root(), "text");
  if (!name || !text) return std::unexpected(std::string(messages::kBadInput));

  // The page's text goes out byte for byte, behind the byte-order mark.
  std::string bytes(kByteOrderMark);
  bytes += *text;
  const auto path =
      store::writeNewFile(s.folders.output(), store::safeName(*name, "Pelmora"), ".csv", bytes);
  if (!path) return failWith(s, req, messages::kSaveFailed, path.error().cause);
  openFile(platform::pathText(*path));
  return nlohmann::json{{"path", platform::pathText(*path)}};
}

ApiResult wordFile(Services& s, const Request& req) {
  auto request = readDocxRequest(req);
  if (!request) return std::unexpected(request.error());
  std::expected<std::string, docx::BuildError> bytes;
  {
    const WordBuildSlot slot(s.wordBuilds);
    static const std::string creator = std::string(kTitle) + " · " + std::string(kMaker);
    bytes = docx::makeDocx(request->doc, creator);
  }
  if (!bytes && bytes.error().kind == docx::BuildError::BadInput)
    return std::unexpected(std::string(messages::kBadInput));
  if (!bytes) return failWith(s, req, messages::kWordFailed, bytes.error().why);
  // The whole file exists in memory before its name does: the exclusive
  // create never replaces a file, and a failed write leaves nothing behind.
  const auto path = store::writeNewFile(s.folders.output(),
                                        store::safeName(request->name, "Pelmora"), ".docx", *bytes);
  if (!path) return failWith(s, req, messages::kWordFailed, path.error().cause);
  openFile(platform::pathText(*path));
  return nlohmann::json{{"path", platform::pathText(*path)}};
}

ApiResult folder(Services& s, const Request&) {
  openFile(platform::pathText(s.folders.output()));
  return std::nullopt;
}

}  // namespace app::handlers
