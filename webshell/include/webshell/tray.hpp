#pragma once
// The tray icon with its menu. The shell's tray registry keeps every icon for the life of the
// process; a TrayIcon is a handle to one of them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <webshell/result.hpp>

namespace webshell {

class App;

struct TrayMenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

struct TrayMenu {
  std::vector<TrayMenuItem> items;
};

// 8-bit RGBA pixels, rows from the top.
struct TrayImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// What the X11 tray reports: presses and releases (and double presses) of the icon's buttons.
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick };
  enum class Button { Left, Right, Middle };
  enum class ButtonState { Down, Up };

  Kind kind = Kind::Click;
  Button button = Button::Left;            // Click, DoubleClick
  ButtonState state = ButtonState::Down;   // Click
};

class TrayIcon;

struct TraySettings {
  std::string id;  // empty: the registry gives the icon its default id
  TrayImage icon;
  std::optional<TrayMenu> menu;
  bool show_menu_on_left_click = true;
  std::optional<std::string> tooltip;
  std::function<void(App&, const std::string& item_id)> on_menu_item;
  std::function<void(TrayIcon&, const TrayIconEvent&)> on_icon_event;
};

class TrayIcon {
 public:
  TrayIcon(App& app, std::string id) : app_(&app), id_(std::move(id)) {}

  const std::string& id() const { return id_; }
  App& app() const { return *app_; }
  // Whether a tray host shows the icon now; false also when the icon is gone.
  bool is_embedded() const;

 private:
  App* app_;
  std::string id_;
};

}  // namespace webshell
