#pragma once
// Defined by the source that tools/asset-gen writes from the window icon.
#include "app_context/app_context.hpp"

namespace app_context {

extern const WindowIcon generated_window_icon;

}  // namespace app_context
