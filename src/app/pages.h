// Page assembly: templates filled in three passes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Fills a template: building blocks, then the signature, then the run's and the
// job's values. token is the run token; data is raw JSON text; parts a list of texts.
std::string fillPage(std::string_view tmpl, std::string_view token,
                     const std::optional<std::string>& data,
                     const std::optional<std::vector<std::string>>& parts);

// Escaping for JSON put into a script: "<", U+2028, U+2029 as \u escapes.
std::string scriptEscape(std::string_view json);

std::string_view mainTemplate();  // editor.html
std::string_view kitTemplate();   // kit.html

}  // namespace app
