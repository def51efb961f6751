// The start-up state every window asks for, and the acceptance of the terms.
#pragma once

#include "app/http.h"

namespace app {

// Registers /api/state and /api/accept.
void addStateRoutes(Routes& routes);

}  // namespace app
