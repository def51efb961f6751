// Every route of the host, one line each. docs/api.md describes them for
// callers; the handlers live in the *_routes.cpp file of their concern.
#include "app/routes.h"

#include <algorithm>

#include "app/route_handlers.h"

namespace app {
namespace {

using enum Body;
using enum Guard;
using enum Load;
namespace h = handlers;

constexpr std::string_view kAny = "*";
constexpr std::string_view kGetPost = "GET POST";

// clang-format off
const Route kRoutes[] = {
  // methods   path               body  guard     handler       load (Light unless said)
  {kAny,       "/",               None, Page,     h::mainPage},
  {kAny,       "/alive",          None, Page,     h::alive},
  {kAny,       "/prove",          None, Page,     h::prove},
  {kAny,       "/kit",            None, Page,     h::kit},
  {kAny,       "/gosite",         None, Page,     h::goSite},
  {kAny,       "/font",           None, Page,     h::font},
  {kGetPost,   "/api/ping",       None, Envelope, h::ping},
  {kGetPost,   "/api/quit",       None, Envelope, h::quit},
  {kGetPost,   "/api/state",      None, Envelope, h::state},
  {kGetPost,   "/api/accept",     None, Envelope, h::accept},
  {kGetPost,   "/api/sheet",      Read, Envelope, h::saveSheet},
  {kGetPost,   "/api/printer",    Read, Envelope, h::savePrinter},
  {kGetPost,   "/api/data",       Read, Envelope, h::saveData},
  {kGetPost,   "/api/draft",      Read, Envelope, h::saveDraft},
  {kGetPost,   "/api/backups",    None, Envelope, h::backups},
  {kGetPost,   "/api/backupfiles", None, Envelope, h::backupFiles},
  {kGetPost,   "/api/backupread", Read, Envelope, h::backupRead},
  {kGetPost,   "/api/backupfile", Read, Envelope, h::backupFile},
  {kGetPost,   "/api/print",      Read, Envelope, h::print},
  {kGetPost,   "/api/pdf",        Read, Envelope, h::pdf,       Heavy},
  {kGetPost,   "/api/pdfready",   Read, Envelope, h::pdfReady},
  {kGetPost,   "/api/pdfstate",   Read, Envelope, h::pdfState},
  {kGetPost,   "/api/pdfcancel",  Read, Envelope, h::pdfCancel},
  {kGetPost,   "/api/csv",        Read, Envelope, h::csv},
  {kGetPost,   "/api/docx",       Read, Envelope, h::wordFile,  Heavy},
  {kGetPost,   "/api/folder",     None, Envelope, h::folder},
  {kGetPost,   "/api/news",       None, Envelope, h::siteNews},
  {kGetPost,   "/api/adseen",     Read, Envelope, h::adSeen},
  {kGetPost,   "/api/link",       Read, Envelope, h::link},
};
// clang-format on

}  // namespace

std::span<const Route> routeTable() { return kRoutes; }

const Route* findRoute(std::string_view path) {
  const auto* it = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                [path](const Route& r) { return r.path == path; });
  return it == std::end(kRoutes) ? nullptr : it;
}

bool allowsMethod(const Route& route, std::string_view method) {
  if (route.methods == kAny) return true;
  std::string_view rest = route.methods;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    if (rest.substr(0, space) == method) return true;
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  return false;
}

}  // namespace app
