// The web sources carried inside the program (generated at build time from web/).
#pragma once

#include <string_view>

namespace web {
// The bytes of a file of web/ by its name ("editor.html"), empty when absent.
std::string_view file(std::string_view name);
}  // namespace web
