/*
 * Checks the tray icon's pixel buffer against its size and, when a menu is given, that each item
 * has an id and a text and that no id repeats; the first problem found is the error returned.
 */
#include "core/tray_settings.hpp"

#include <set>

namespace webshell::detail {

Result<void> validate_tray_settings(const TraySettings& settings) {
  const auto& icon = settings.icon;
  // The product is computed in size_t, not int, so a 16 × 16 icon needs exactly 1024 bytes.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height) * 4) {
    return make_error("the tray icon needs width × height × 4 bytes of RGBA pixels");
  }
  if (!settings.menu) return {};
  std::set<std::string> ids;
  for (const auto& item : settings.menu->items) {
    if (item.id.empty()) return make_error("a tray menu item needs an id");
    if (item.text.empty()) return make_error("tray menu item `" + item.id + "` needs a text");
    if (!ids.insert(item.id).second) return make_error("tray menu item id `" + item.id + "` is used twice");
  }
  return {};
}

}  // namespace webshell::detail
