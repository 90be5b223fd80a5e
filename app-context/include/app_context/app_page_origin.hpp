#pragma once

#include <string_view>

namespace app_context {

// The origin of the program's own pages, served from the asset table. Storage is keyed by it:
// changing it loses every window's local data.
inline constexpr std::string_view app_page_origin = "app://localhost";

}  // namespace app_context
