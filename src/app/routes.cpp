// The route table in one place: each module registers the routes it owns.
#include "app/front.h"
#include "app/links.h"

namespace app {

void registerRoutes(Routes& routes, ExitAction exitAction) {
  addLifetimeRoutes(routes, std::move(exitAction));
  addLinkRoutes(routes);
}

}  // namespace app
