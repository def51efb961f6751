// /font serves the faces the labels are set in, from the program's own files.
#include "app/route_handlers.h"
#include "app/web_assets.h"

namespace app::handlers {

// Only a carried font answers: the name must end in ".woff2", so that no other file of
// the program can be read through this route. The answer may be kept for a day: every
// new document of a window (the preview's frames are written anew at each change) then
// takes the faces from the browser's memory at once and lays its labels out in them
// before they are first measured.
Response font(Services&, const Request& req) {
  constexpr std::string_view kSuffix = ".woff2";
  const std::string name = req.queryValue("f");
  const std::string_view bytes =
      name.size() > kSuffix.size() && name.ends_with(kSuffix) ? web::file(name) : "";
  if (bytes.empty()) return textReply(404, "404 page not found");
  Response r;
  r.headers = {{"Content-Type", "font/woff2"},
               {"Cache-Control", "max-age=86400"},
               {"X-Content-Type-Options", "nosniff"}};
  r.body = std::string(bytes);
  return r;
}

}  // namespace app::handlers
