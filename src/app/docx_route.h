// The Word export route, /api/docx.
#pragma once

namespace app {

class Routes;

// Registers /api/docx: {"name", "doc"} in, the written file's {"path"} out.
void addDocxRoutes(Routes& routes);

}  // namespace app
