/*
 * Sits between one window's native backend and the application: backend callbacks arrive here and
 * become window events for the registered handlers and calls into AppCore. attach must run before
 * events arrive, since it creates the first page session. Once the window is destroyed or
 * released, backend() is null and every callback returns early.
 */
#include "core/window_core.hpp"

#include "core/app_core.hpp"
#include "core/guarded.hpp"

namespace webshell::detail {

void WindowCore::attach(std::unique_ptr<WindowBackend> backend, std::shared_ptr<MainQueue> queue) {
  backend_ = std::move(backend);
  queue_ = std::move(queue);
  page_ = std::make_shared<PageSession>(weak_from_this(), queue_);
}

void WindowCore::end_page() {
  if (page_) page_->close();
}

// Clears everything without dispatching Destroyed or telling AppCore, unlike on_destroyed.
void WindowCore::release() {
  end_page();
  alive_ = false;
  handlers_.clear();
  backend_.reset();
}

void WindowCore::dispatch(WindowEvent& event) {
  // The handle holds only a weak pointer, so a handler that keeps it does not keep this core
  // alive.
  Window handle(weak_from_this());
  // A handler may attach another handler; that one sees the next event.
  const auto handlers = handlers_;
  for (const auto& handler : handlers) guarded("a window-event handler", [&] { handler(handle, event); });
}

void WindowCore::focus() {
  if (WindowBackend* target = backend()) target->set_focus(app_.recent_user_input().time_to_focus_with());
}

// A handler refuses by marking the event close-prevented; a single refusal is enough to stop the
// close.
bool WindowCore::close_allowed() {
  if (!backend()) return false;
  WindowEvent event(WindowEvent::Kind::CloseRequested);
  dispatch(event);
  return !event.close_prevented();
}

void WindowCore::on_bridge_message(const std::string& message_json, std::unique_ptr<PendingReply> reply) {
  if (!backend()) return;
  app_.bridge_message(*this, message_json, std::move(reply));
}

bool WindowCore::on_navigation(const NavigationRequest& request) {
  if (!backend()) return false;
  return app_.navigation(request);
}

void WindowCore::on_resized(PhysicalSize size) {
  if (!backend()) return;
  WindowEvent event(WindowEvent::Kind::Resized, size);
  dispatch(event);
}

void WindowCore::on_moved(PhysicalPosition position) {
  if (!backend()) return;
  WindowEvent event(WindowEvent::Kind::Moved, {}, position);
  dispatch(event);
}

void WindowCore::on_focus_changed(bool focused) {
  if (!backend()) return;
  WindowEvent event(focused ? WindowEvent::Kind::Focused : WindowEvent::Kind::Blurred);
  dispatch(event);
  app_.emit_to(label_, focused ? "WindowFocused" : "WindowBlurred", nullptr);
}

// The old session is closed before the new one replaces it. Channels still holding the old one
// then see is_open() false, so their messages are not delivered to the new document.
void WindowCore::on_page_changed() {
  if (!backend()) return;
  end_page();
  page_ = std::make_shared<PageSession>(weak_from_this(), queue_);
  app_.page_changed(*this);
}

// Handlers see Destroyed while backend() still returns the backend. Only after they run is the
// page ended and alive_ cleared, and AppCore is told last.
void WindowCore::on_destroyed() {
  if (!backend()) return;
  WindowEvent event(WindowEvent::Kind::Destroyed);
  dispatch(event);
  end_page();
  alive_ = false;
  app_.window_destroyed(*this);
}

}  // namespace webshell::detail
