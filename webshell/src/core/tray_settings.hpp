#pragma once
// Checks tray settings before any native object is made.

#include <webshell/tray.hpp>

namespace webshell::detail {

// The icon holds width × height × 4 bytes; menu ids are unique and not empty; texts not empty.
Result<void> validate_tray_settings(const TraySettings& settings);

}  // namespace webshell::detail
