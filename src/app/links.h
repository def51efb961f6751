// Outside addresses, opened in the user's own browser.
#pragma once

#include "app/http.h"

namespace app {

// Registers /api/link and /gosite.
void addLinkRoutes(Routes& routes);

}  // namespace app
