/*
 * AppCore owns everything the App facade forwards to. The facade reaches it through of(), and
 * windows call back into it for bridge messages, page changes, navigation and their own
 * destruction. Events go out through the listener registry, which turns an event name into
 * deliveries addressed to views by label. Work from other threads reaches the loop through the
 * shared MainQueue, which replies may keep after the core is gone. Window-created handlers
 * accumulate, while the external-link handler and the setup hook each hold one callable that a
 * later set replaces.
 */
#pragma once
// The application behind the App facade: context, platform, facilities, commands, windows,
// subscriptions, tray icons and the run state.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <app_context/app_context.hpp>
#include <webshell/app.hpp>
#include <webshell/app_builder.hpp>
#include <webshell/platform.hpp>

#include "core/listener_registry.hpp"
#include "core/main_queue.hpp"
#include "core/recent_user_input.hpp"
#include "core/window_core.hpp"

namespace webshell::detail {

class AppCore {
 public:
  AppCore(app_context::AppContext context, std::unique_ptr<Platform> platform);
  ~AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  // Dereferences the facade's core_ pointer with no check, so the App must be one that a core
  // backs.
  static AppCore& of(App& app) { return *app.core_; }
  App& facade() { return facade_; }
  const app_context::AppContext& context() const { return context_; }
  Platform& platform() { return *platform_; }

  Result<void> add_facility(std::unique_ptr<Facility> facility);
  void set_setup_hook(AppBuilder::SetupHook hook) { setup_hook_ = std::move(hook); }
  int run(App::RunEventHandler on_run_event);
  void request_exit(std::optional<int> code);
  void exit_process(int code);

  std::shared_ptr<WindowCore> find_window(std::string_view label) const;
  // Returns a copy of the list, so a caller may iterate it while windows are added or removed.
  std::vector<std::shared_ptr<WindowCore>> windows() const { return windows_; }
  Result<Window> create_window(const app_context::WindowSettings& settings);
  void on_window_created(std::function<void(Window&)> handler) {
    window_created_handlers_.push_back(std::move(handler));
  }

  // From WindowCore.
  void bridge_message(WindowCore& window, const std::string& message_json,
                      std::unique_ptr<PendingReply> pending);
  // Drops every subscription whose view is this window's label, so the new page starts with none
  // of the old page's listeners.
  void page_changed(WindowCore& window) { listeners_.forget_view(window.label()); }
  bool navigation(const NavigationRequest& request);
  void on_external_link(std::function<void(App&, const std::string&)> handler) {
    external_link_handler_ = std::move(handler);
  }
  void window_destroyed(WindowCore& window);

  ListenerRegistry& listeners() { return listeners_; }
  void emit(std::string_view event, const nlohmann::json& payload);
  void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload);

  Result<TrayIcon> create_tray_icon(TraySettings settings);
  bool has_tray(std::string_view id) const;
  std::vector<std::string> tray_ids() const;
  bool tray_embedded(std::string_view id) const;

  std::shared_ptr<MainQueue> queue() const { return queue_; }
  RecentUserInput& recent_user_input() { return recent_user_input_; }

 private:
  struct Tray;
  void on_loop_ready();
  void end_loop(int code);
  void deliver(const std::vector<Delivery>& deliveries, std::string_view event,
               const nlohmann::json& payload);
  void dispatch_run_event(RunEvent& event);

  app_context::AppContext context_;
  // Members are destroyed in reverse order of declaration, so trays, windows, facilities and the
  // facade go before the queue, and the queue goes before the platform.
  std::unique_ptr<Platform> platform_;
  std::shared_ptr<MainQueue> queue_;
  App facade_;
  CommandRegistry commands_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  std::vector<std::string> page_scripts_;  // the facilities', in registration order
  AppBuilder::SetupHook setup_hook_;
  App::RunEventHandler on_run_event_;
  std::vector<std::shared_ptr<WindowCore>> windows_;  // in creation order
  std::vector<std::function<void(Window&)>> window_created_handlers_;
  ListenerRegistry listeners_;
  std::function<void(App&, const std::string&)> external_link_handler_;
  std::vector<std::unique_ptr<Tray>> trays_;
  RecentUserInput recent_user_input_;
  bool ending_ = false;
  int exit_code_ = 0;
};

}  // namespace webshell::detail
