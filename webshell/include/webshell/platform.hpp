#pragma once
// The native side of the shell, as the pure core drives it. The GTK + WebKitGTK backend
// (src/gtk/) implements it for the program; tests implement it with fakes. No GTK type appears
// here. Every call is made on the main thread, except Platform::post.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <app_context/app_context.hpp>
#include <webshell/result.hpp>
#include <webshell/tray.hpp>
#include <webshell/window.hpp>

namespace webshell {

// A bridge call's pending answer, held by the backend until the core answers it.
class PendingReply {
 public:
  virtual ~PendingReply() = default;
  virtual void resolve(const std::string& value_json) = 0;
  virtual void reject(const std::string& message) = 0;
};

// A load the web view is about to start, in its top frame or a subframe.
struct NavigationRequest {
  enum class Kind {
    Load,       // any load that is not a followed link: the first page, a reload, a script's or a frame's
    LinkClick,  // the user followed a link
    NewWindow,  // the page asked for a new window (a link with a target, window.open)
  };
  std::string uri;
  Kind kind = Kind::Load;
};

// What a native window reports to the core.
class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  // The page's top frame posted `message_json` to the "bridge" handler.
  virtual void on_bridge_message(const std::string& message_json,
                                 std::unique_ptr<PendingReply> reply) = 0;
  // The user or the system asks to close; return false to keep the window.
  virtual bool on_close_requested() = 0;
  virtual void on_resized(PhysicalSize size) = 0;
  virtual void on_moved(PhysicalPosition position) = 0;
  virtual void on_focus_changed(bool focused) = 0;
  // Whether the view may start this load; when not, nothing is loaded.
  virtual bool on_navigation(const NavigationRequest& request) = 0;
  // A new document was committed in the web view (load, reload or navigation).
  virtual void on_page_changed() = 0;
  virtual void on_destroyed() = 0;
};

struct WindowSpec {
  app_context::WindowSettings settings;
  std::string url;                        // absolute address of the page
  std::vector<std::string> page_scripts;  // injected at document start, in this order
  // Injected at document start into the top frame's bridge world: the only script that can post
  // to the "bridge" message handler, which exists in that world alone.
  std::string bridge_relay_script;
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // Maps the new window as its settings ask (visible, focused) once the window-created handlers
  // have run, so that what they apply (a restored size and position) is in place before the
  // first map. The backend keeps a new window unmapped until then.
  virtual void show_as_created() = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  // `user_input_time`: the display's time of the user input this focus answers, when the core
  // knows it (a system-wide shortcut's key press).
  virtual void set_focus(std::optional<uint32_t> user_input_time) = 0;
  virtual void minimize() = 0;
  virtual void unminimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual void set_decorations(bool on) = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_inner_size(PhysicalSize size) = 0;
  virtual void set_outer_position(PhysicalPosition position) = 0;
  virtual Result<void> start_dragging() = 0;
  // Destroys the native window; on_destroyed follows.
  virtual void destroy() = 0;

  virtual bool is_visible() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual std::string title() const = 0;
  virtual std::string uri() const = 0;  // the web view's current address
  virtual double scale_factor() const = 0;
  virtual PhysicalSize inner_size() const = 0;
  virtual PhysicalSize outer_size() const = 0;
  virtual PhysicalPosition inner_position() const = 0;
  virtual PhysicalPosition outer_position() const = 0;
  virtual std::vector<Monitor> available_monitors() const = 0;

  // Calls window.__JOTSPARK_BRIDGE__.dispatchEvent with `event_json` as data in the page.
  virtual void deliver_event(const std::string& event_json) = 0;
  // Calls window.__JOTSPARK_BRIDGE__.dispatchChannelMessage with `message_json` as data.
  virtual void deliver_channel_message(const std::string& message_json) = 0;
  // Adds a document-start script for the pages loaded from now on.
  virtual void add_page_script(const std::string& source) = 0;
};

class TrayObserver {
 public:
  virtual ~TrayObserver() = default;
  virtual void on_menu_item(const std::string& item_id) = 0;
  virtual void on_icon_event(const TrayIconEvent& event) = 0;
};

class TrayBackend {
 public:
  virtual ~TrayBackend() = default;
  // Whether a tray host shows the icon now (on X11: a host has embedded it).
  virtual bool is_embedded() const = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  virtual Result<std::unique_ptr<WindowBackend>> create_window(const WindowSpec& spec,
                                                                WindowObserver& observer) = 0;
  virtual Result<std::unique_ptr<TrayBackend>> create_tray(const TraySettings& settings,
                                                            TrayObserver& observer) = 0;
  // Whether a window made transparent now is drawn see-through (on X11: a compositor runs).
  // Without that it is drawn opaque, and its page must paint a background of its own.
  virtual bool draws_transparent_windows() const = 0;

  // Runs the loop until quit(); `on_ready` runs once on the loop, `on_system_exit` when the
  // system ends the application (a termination signal).
  virtual void run(std::function<void()> on_ready, std::function<void()> on_system_exit) = 0;
  virtual void quit() = 0;
  // Queues `task` on the main loop; safe from any thread.
  virtual void post(std::function<void()> task) = 0;
  // Ends the process with `code`, after write_back_web_storage(). Called from inside a callback of
  // the loop it may return, and the process ends as soon as the loop turns.
  virtual void exit_process(int code) = 0;
  // Closes every web view and waits, a bounded time, until what their pages stored (the web
  // engine writes local storage behind) has reached the disk. For a program that is ending: no
  // web view can be made afterwards.
  virtual void write_back_web_storage() = 0;
};

}  // namespace webshell
