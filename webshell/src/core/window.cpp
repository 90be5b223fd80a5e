// The Window handle: every operation goes to the live native window or fails.

#include <webshell/window.hpp>

#include "core/window_core.hpp"

namespace webshell {
namespace {

// Runs `f` on the window's native backend and wraps what it returns in a Result. A null core, or a
// core whose backend() is null because the native window was destroyed, gives "window not found: "
// plus the label, and `f` is not called. An `f` that returns void gives an empty success.
template <class F>
auto with_backend(const std::shared_ptr<detail::WindowCore>& core, const std::string& label, F&& f)
    -> Result<decltype(f(std::declval<WindowBackend&>()))> {
  using T = decltype(f(std::declval<WindowBackend&>()));
  WindowBackend* backend = core ? core->backend() : nullptr;
  if (!backend) return make_error("window not found: " + label);
  if constexpr (std::is_void_v<T>) {
    f(*backend);
    return {};
  } else {
    return f(*backend);
  }
}

}  // namespace

// The label is copied while the core can still be reached, so errors can name the window after the
// core is freed. A handle made from an already expired pointer keeps an empty label.
Window::Window(std::weak_ptr<detail::WindowCore> core) : core_(std::move(core)) {
  if (auto locked = core_.lock()) label_ = locked->label();
}

std::shared_ptr<detail::WindowCore> Window::lock() const { return core_.lock(); }

// False both when the core is freed and when the core survives but its native window was
// destroyed, since backend() is null then.
bool Window::exists() const {
  auto core = lock();
  return core && core->backend();
}

// Handlers are added only to a live window; a destroyed one reports "not found" and the handler is
// not kept.
Result<void> Window::on_event(WindowEventHandler handler) const {
  auto core = lock();
  if (!core || !core->backend()) return make_error("window not found: " + label_);
  core->add_handler(std::move(handler));
  return {};
}

Result<void> Window::show() const { return with_backend(lock(), label_, [](WindowBackend& b) { b.show(); }); }
Result<void> Window::hide() const { return with_backend(lock(), label_, [](WindowBackend& b) { b.hide(); }); }
// Goes through WindowCore::focus rather than the backend, so the focus request carries the time of
// recent user input when there is one.
Result<void> Window::set_focus() const {
  auto core = lock();
  if (!core || !core->backend()) return make_error("window not found: " + label_);
  core->focus();
  return {};
}
Result<void> Window::minimize() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { b.minimize(); });
}
Result<void> Window::unminimize() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { b.unminimize(); });
}
Result<void> Window::maximize() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { b.maximize(); });
}
Result<void> Window::unmaximize() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { b.unmaximize(); });
}
Result<void> Window::set_fullscreen(bool on) const {
  return with_backend(lock(), label_, [on](WindowBackend& b) { b.set_fullscreen(on); });
}
Result<void> Window::set_decorations(bool on) const {
  return with_backend(lock(), label_, [on](WindowBackend& b) { b.set_decorations(on); });
}
Result<void> Window::set_title(const std::string& title) const {
  return with_backend(lock(), label_, [&](WindowBackend& b) { b.set_title(title); });
}
Result<void> Window::set_inner_size(PhysicalSize size) const {
  return with_backend(lock(), label_, [size](WindowBackend& b) { b.set_inner_size(size); });
}
Result<void> Window::set_outer_position(PhysicalPosition position) const {
  return with_backend(lock(), label_, [position](WindowBackend& b) { b.set_outer_position(position); });
}
// The backend's start_dragging returns a Result of its own, which with_backend wraps again. The
// outer error (window gone) and the inner one (the backend's) are both unwrapped here into a
// single Result<void>.
Result<void> Window::start_dragging() const {
  auto started = with_backend(lock(), label_, [](WindowBackend& b) { return b.start_dragging(); });
  if (!started) return make_error(started.error());
  return std::move(started).value();
}

// Closing asks first: close_allowed runs the CloseRequested handlers, and the native window is
// destroyed only when none prevented it. A prevented close still returns success. The backend is
// looked up again after the handlers, since they run user code and the window may be gone by then.
Result<void> Window::close() const {
  auto core = lock();
  if (!core || !core->backend()) return make_error("window not found: " + label_);
  if (core->close_allowed()) {
    if (auto* backend = core->backend()) backend->destroy();
  }
  return {};
}

// Destroys at once without running the CloseRequested handlers, unlike close().
Result<void> Window::destroy() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { b.destroy(); });
}

Result<bool> Window::is_visible() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.is_visible(); });
}
Result<bool> Window::is_focused() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.is_focused(); });
}
Result<bool> Window::is_minimized() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.is_minimized(); });
}
Result<bool> Window::is_maximized() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.is_maximized(); });
}
Result<bool> Window::is_fullscreen() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.is_fullscreen(); });
}
Result<bool> Window::is_decorated() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.is_decorated(); });
}
Result<bool> Window::is_resizable() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.is_resizable(); });
}
Result<std::string> Window::title() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.title(); });
}
// Reports the address the backend gives through uri().
Result<std::string> Window::url() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.uri(); });
}
Result<double> Window::scale_factor() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.scale_factor(); });
}
Result<PhysicalSize> Window::inner_size() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.inner_size(); });
}
Result<PhysicalSize> Window::outer_size() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.outer_size(); });
}
Result<PhysicalPosition> Window::inner_position() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.inner_position(); });
}
Result<PhysicalPosition> Window::outer_position() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.outer_position(); });
}
Result<std::vector<Monitor>> Window::available_monitors() const {
  return with_backend(lock(), label_, [](WindowBackend& b) { return b.available_monitors(); });
}

}  // namespace webshell
