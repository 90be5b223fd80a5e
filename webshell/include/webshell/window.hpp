#pragma once
// Labelled windows, one web view each, as the shell and the facilities address them.
// A Window is a cheap handle: copies refer to the same window, and every operation on a window
// that has been destroyed fails with "window not found: <label>" instead of touching freed state.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <webshell/result.hpp>

namespace webshell {

namespace detail {
class WindowCore;
}

// Physical (device) pixels in desktop coordinates.
struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
};

// One event of one window, delivered on the main thread to every handler attached to it.
class WindowEvent {
 public:
  enum class Kind {
    CloseRequested,  // vetoable through prevent_close()
    Resized,         // also sent when the window is minimised, maximised or restored
    Moved,
    Focused,
    Blurred,
    Destroyed,
  };

  WindowEvent(Kind kind, PhysicalSize size = {}, PhysicalPosition position = {})
      : kind_(kind), size_(size), position_(position) {}

  Kind kind() const { return kind_; }
  PhysicalSize size() const { return size_; }              // Resized: new inner size
  PhysicalPosition position() const { return position_; }  // Moved: new outer position
  void prevent_close() { close_prevented_ = true; }        // CloseRequested only
  bool close_prevented() const { return close_prevented_; }

 private:
  Kind kind_;
  PhysicalSize size_;
  PhysicalPosition position_;
  bool close_prevented_ = false;
};

class Window;
using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;

class Window {
 public:
  explicit Window(std::weak_ptr<detail::WindowCore> core);

  const std::string& label() const { return label_; }
  bool exists() const;

  // Every handler attached sees every event of this window, in the order they were attached.
  Result<void> on_event(WindowEventHandler handler) const;

  Result<void> show() const;
  Result<void> hide() const;
  Result<void> set_focus() const;
  Result<void> minimize() const;
  Result<void> unminimize() const;
  Result<void> maximize() const;
  Result<void> unmaximize() const;
  Result<void> set_fullscreen(bool on) const;
  Result<void> set_decorations(bool on) const;
  Result<void> set_title(const std::string& title) const;
  Result<void> set_inner_size(PhysicalSize size) const;
  Result<void> set_outer_position(PhysicalPosition position) const;
  // Starts a move of the window with the pointer, as a press on a title bar would.
  Result<void> start_dragging() const;
  // A close request: the CloseRequested handlers may refuse it; otherwise the window is destroyed.
  Result<void> close() const;
  // Destroys the window without asking the handlers.
  Result<void> destroy() const;

  Result<bool> is_visible() const;
  Result<bool> is_focused() const;
  Result<bool> is_minimized() const;
  Result<bool> is_maximized() const;
  Result<bool> is_fullscreen() const;
  Result<bool> is_decorated() const;
  Result<bool> is_resizable() const;
  Result<std::string> title() const;
  Result<std::string> url() const;  // the web view's current address
  Result<double> scale_factor() const;
  Result<PhysicalSize> inner_size() const;
  Result<PhysicalSize> outer_size() const;
  Result<PhysicalPosition> inner_position() const;
  Result<PhysicalPosition> outer_position() const;
  Result<std::vector<Monitor>> available_monitors() const;

 private:
  std::shared_ptr<detail::WindowCore> lock() const;
  std::weak_ptr<detail::WindowCore> core_;
  std::string label_;
};

}  // namespace webshell
