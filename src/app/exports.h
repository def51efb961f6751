// CSV export and the command that opens the output folder.
#pragma once

namespace app {

class Routes;

// Registers /api/csv and /api/folder.
void addExportRoutes(Routes& routes);

}  // namespace app
