// The route table: every path the host answers, with its methods, whether it
// reads the request body, the guard it passes, and its handler.
#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "app/http.h"

namespace app {

struct Services;

// Page routes pass the Host rule only and answer with their own reply; envelope
// routes also need the run token and answer JSON (see front.cpp).
enum class Guard { Page, Envelope };
// A route marked None is handed the request without its body.
enum class Body { None, Read };
// Heavy routes (a Word file, a PDF) run a few at a time on workers of their
// own, so that however many wait, saves and pages are answered at once.
enum class Load { Light, Heavy };

using PageHandler = Response (*)(Services&, const Request&);
using ApiHandler = ApiResult (*)(Services&, const Request&);

struct Route {
  std::string_view methods;  // "*" for any, else the methods separated by spaces
  std::string_view path;     // the exact decoded path
  Body body;
  Guard guard;
  std::variant<PageHandler, ApiHandler> handler;
  Load load = Load::Light;
};

std::span<const Route> routeTable();
// The route of an exact path, or null.
const Route* findRoute(std::string_view path);
// Whether the route takes requests of this method (compared exactly: "post" is not POST).
bool allowsMethod(const Route& route, std::string_view method);

}  // namespace app
