#pragma once
// One window of the running application: its label, its native backend, its event handlers.
// It is the observer of its backend and turns what the backend reports into window events,
// bridge calls and shell events.

#include <memory>
#include <string>
#include <vector>

#include <webshell/platform.hpp>
#include <webshell/window.hpp>

#include "core/page_session.hpp"

namespace webshell::detail {

class AppCore;

class WindowCore final : public WindowObserver, public std::enable_shared_from_this<WindowCore> {
 public:
  WindowCore(AppCore& app, std::string label) : app_(app), label_(std::move(label)) {}

  const std::string& label() const { return label_; }
  // Null once the native window is destroyed.
  WindowBackend* backend() const { return alive_ ? backend_.get() : nullptr; }
  void attach(std::unique_ptr<WindowBackend> backend, std::shared_ptr<MainQueue> queue);
  // The document the view shows now.
  const std::shared_ptr<PageSession>& page() const { return page_; }
  // Drops the native window without reporting anything (the application is going away).
  void release();

  void add_handler(WindowEventHandler handler) { handlers_.push_back(std::move(handler)); }
  // Gives the window the focus, with the time of the user input it answers when there is one.
  void focus();
  // Runs the CloseRequested handlers; true when none refused.
  bool close_allowed();

  void on_bridge_message(const std::string& message_json, std::unique_ptr<PendingReply> reply) override;
  bool on_close_requested() override { return close_allowed(); }
  bool on_navigation(const NavigationRequest& request) override;
  void on_resized(PhysicalSize size) override;
  void on_moved(PhysicalPosition position) override;
  void on_focus_changed(bool focused) override;
  void on_page_changed() override;
  void on_destroyed() override;

 private:
  void dispatch(WindowEvent& event);
  void end_page();

  AppCore& app_;
  std::string label_;
  std::unique_ptr<WindowBackend> backend_;
  std::vector<WindowEventHandler> handlers_;
  std::shared_ptr<MainQueue> queue_;
  std::shared_ptr<PageSession> page_;
  bool alive_ = true;
};

}  // namespace webshell::detail
