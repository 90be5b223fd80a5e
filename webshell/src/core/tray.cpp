#include <webshell/tray.hpp>

#include <set>

namespace webshell {

Result<void> validate_tray_menu(const TrayMenu& menu) {
  std::set<std::string> ids;
  for (const auto& item : menu.items) {
    if (item.id.empty()) return make_error("a tray menu item needs an id");
    if (item.text.empty()) return make_error("tray menu item `" + item.id + "` needs a text");
    if (!ids.insert(item.id).second) return make_error("tray menu item id `" + item.id + "` is used twice");
  }
  return {};
}

}  // namespace webshell
