// The route table in one place: each module registers the routes it owns.
#include "app/data_routes.h"
#include "app/docx_route.h"
#include "app/exports.h"
#include "app/front.h"
#include "app/jobs.h"
#include "app/links.h"
#include "app/news_routes.h"
#include "app/pdf.h"
#include "app/state_routes.h"

namespace app {

void registerRoutes(Routes& routes, ExitAction exitAction) {
  addLifetimeRoutes(routes, std::move(exitAction));
  addLinkRoutes(routes);
  addJobRoutes(routes);
  addPdfRoutes(routes);
  addExportRoutes(routes);
  addDocxRoutes(routes);
  addNewsRoutes(routes);
  addDataRoutes(routes);
  addStateRoutes(routes);
}

}  // namespace app
