// The request front: Host rule, last-seen time, route table, API envelope.
#pragma once

#include "app/http.h"
#include "app/lifetime.h"

namespace app {

class Front {
 public:
  // Builds the main page once and registers every route.
  explicit Front(ExitAction exitAction);
  Response handle(const Request& req) const;
  // Whether the route for this path reads its body (so the server knows
  // whether the body limit applies).
  bool isApi(std::string_view path) const;

 private:
  Routes routes_;
  std::string mainPage_;
};

// Every module's routes, registered in one place.
void registerRoutes(Routes& routes, ExitAction exitAction);

}  // namespace app
