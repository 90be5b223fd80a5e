#include "setup.hpp"

#include <memory>
#include <utility>

#include "global_shortcut.hpp"
#include "handlers.hpp"

namespace app {

webshell::Result<void> shell_setup(webshell::App& app, window_state::WindowStateFacility& window_state) {
  // The system-wide shortcut facility, with no shortcuts of its own: the pages register theirs.
  // Without a display for it, its calls answer why, so its set-up result is not the hook's.
  (void)app.add_facility(std::make_unique<global_shortcut::GlobalShortcutFacility>());

  auto main = app.get_window(kMainWindowLabel);
  if (!main) return webshell::make_error("the window \"main\" does not exist");

  const auto& icon = app.context().windowIcon;
  webshell::TraySettings tray;
  tray.icon = {static_cast<int>(icon.width), static_cast<int>(icon.height), {icon.rgba.begin(), icon.rgba.end()}};
  tray.menu = webshell::TrayMenu{{{"quit", "Quit", true}}};
  tray.on_menu_item = [&window_state](webshell::App& running, const std::string& item_id) {
    on_tray_menu_item(running, item_id,
                      [&] { return window_state.save_all(running, window_state::kAllAspects); });
  };
  tray.on_icon_event = on_tray_icon_click;
  if (auto created = app.create_tray_icon(std::move(tray)); !created) return webshell::make_error(created.error());

  if (auto attached = main->on_event(on_main_window_event); !attached) return attached;
  (void)window_state.restore(*main, window_state::kAllAspects);
  return {};
}

}  // namespace app
