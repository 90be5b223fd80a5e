#pragma once
// The running application: event loop, labelled windows, event broadcast, tray, run events.
// Everything here runs on the main (event-loop) thread unless it says otherwise.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <app_context/app_context.hpp>
#include <webshell/facility.hpp>
#include <webshell/result.hpp>
#include <webshell/run_event.hpp>
#include <webshell/tray.hpp>
#include <webshell/window.hpp>

namespace webshell {

namespace detail {
class AppCore;
}

class App {
 public:
  using RunEventHandler = std::function<void(App&, RunEvent&)>;

  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  // Runs the event loop on the calling thread. When the loop is ready the declared windows are
  // created ("main" first), then the set-up hook runs, then Ready is delivered. A failing set-up
  // hook writes "Failed to setup app: error encountered during setup hook: <error>" to standard
  // error and ends the process with code 101. Returns the exit code once the loop has ended
  // through an accepted exit request or the system's end of the application.
  int run(RunEventHandler on_run_event);

  const app_context::AppContext& context() const;
  const app_context::AppConfig& config() const;
  const app_context::AppIdentity& identity() const;

  std::optional<Window> get_window(std::string_view label) const;
  std::vector<Window> windows() const;  // in creation order
  // Fails when the label is in use (that window stays unchanged) or the window cannot be made.
  Result<Window> create_window(const app_context::WindowSettings& settings);
  // Called for every window created from now on, the declared ones included, before its page runs.
  void on_window_created(std::function<void(Window&)> handler);

  // Broadcast to every subscription of `event` in every page. `payload` null means none.
  void emit(std::string_view event, const nlohmann::json& payload);
  // To the subscriptions bound to window `label` and those listening to any window.
  void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload);

  // No page ever leaves app://localhost, in its top frame or any subframe. A link a page would
  // follow elsewhere (clicked, or asking for a new window) goes to `handler`, on the main thread,
  // when the URL validator admits its address; otherwise, and for every other load of a foreign
  // address, nothing happens. The URL-opening facility installs the handler; a later call
  // replaces it.
  void on_external_link(std::function<void(App&, const std::string& url)> handler);

  // Safe from any thread.
  void run_on_main_thread(std::function<void()> task);
  // A user's input reached the program outside its windows (a system-wide shortcut's key press)
  // at `display_time`, the display's own time of it. A window focused soon after, in answer to
  // it, asks for the focus with that time. Safe from any thread.
  void note_user_input(uint32_t display_time);

  // Asks the run-event callback (ExitRequested, vetoable); when nobody refuses, the loop ends:
  // Exit is delivered, facilities' on_exit run and run() returns the code (0 when none).
  void request_exit(std::optional<int> code);
  // Ends the process with `code` once the pages' stored data has reached the disk (a bounded
  // wait): no run event, no exit handling. Called from a callback of the loop, it may return
  // first, and the process ends on the loop's next turn.
  void exit(int code);

  // Adds a facility to the running application: its commands, page scripts (for pages loaded
  // from now on) and set-up, at once.
  Result<void> add_facility(std::unique_ptr<Facility> facility);

  // The tray registry keeps the icon for the life of the application.
  Result<TrayIcon> create_tray_icon(TraySettings settings);
  std::vector<TrayIcon> tray_icons() const;  // in creation order

 private:
  friend class AppBuilder;
  friend class detail::AppCore;
  App(detail::AppCore* core, std::unique_ptr<detail::AppCore> owned);

  detail::AppCore* core_;
  std::unique_ptr<detail::AppCore> owned_;
};

}  // namespace webshell
