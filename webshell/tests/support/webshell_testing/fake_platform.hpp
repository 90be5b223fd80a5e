#pragma once
// A fake of the native side, for running the whole shell core (or a facility on top of it)
// without a display. Windows record what was asked of them; tests play the page and the user
// through the observers. Posted tasks run only when the test drains the queue (or in run()).

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <webshell/platform.hpp>

namespace webshell::testing {

// What a page would see of one bridge call.
struct PageAnswer {
  bool ok = false;
  nlohmann::json value;  // when ok
  std::string error;     // when not ok
};

struct FakeWindowState {
  WindowSpec spec;
  WindowObserver* observer = nullptr;  // null once the core released the backend
  std::string uri;
  bool visible = false, focused = false, minimized = false, maximized = false, fullscreen = false;
  bool decorated = true, resizable = true, destroyed = false;
  std::string title;
  PhysicalSize size;
  PhysicalPosition position;
  std::vector<std::string> calls;            // operation names in order: "show", "hide", ...
  std::vector<std::optional<uint32_t>> focus_times;  // the user-input time of each set_focus
  std::vector<nlohmann::json> delivered;     // events handed to the page
  std::vector<nlohmann::json> channel_messages;  // channel messages handed to the page
  std::vector<std::string> added_scripts;    // page scripts added after creation

  // Posts `message` to the bridge as this window's page would; the answer is filled in once the
  // queue has run.
  std::shared_ptr<std::optional<PageAnswer>> post(const nlohmann::json& message);
  // The page calls `cmd` with `args`.
  std::shared_ptr<std::optional<PageAnswer>> invoke(const std::string& cmd, nlohmann::json args = nlohmann::json::object());
  // The view is about to load `uri`: true when the core lets it.
  bool request_navigation(const std::string& uri, NavigationRequest::Kind kind = NavigationRequest::Kind::Load);
  // The view loads another document at `new_uri`.
  void navigate(const std::string& new_uri);
  // The user clicks the close button: true when the window was destroyed.
  bool user_close();
};

struct FakeTrayState {
  TraySettings settings;
  TrayObserver* observer = nullptr;
  bool embedded = true;  // a tray host shows the icon
};

class FakePlatform final : public Platform {
 public:
  Result<std::unique_ptr<WindowBackend>> create_window(const WindowSpec& spec, WindowObserver& observer) override;
  Result<std::unique_ptr<TrayBackend>> create_tray(const TraySettings& settings, TrayObserver& observer) override;
  bool draws_transparent_windows() const override { return composited; }
  void run(std::function<void()> on_ready, std::function<void()> on_system_exit) override;
  void quit() override { quit_requested_ = true; }
  void post(std::function<void()> task) override;
  void exit_process(int code) override {
    exit_code = code;
    ending_steps->push_back("exit " + std::to_string(code));
  }
  void write_back_web_storage() override { ending_steps->push_back("write back web storage"); }

  // Runs queued tasks, and the tasks they queue, until none is left.
  void drain();
  // The system ends the application (a termination signal).
  void system_exit();

  // The latest window created with `label` (destroyed ones included); null when none.
  std::shared_ptr<FakeWindowState> window(const std::string& label) const;

  std::vector<std::shared_ptr<FakeWindowState>> windows;
  std::vector<std::shared_ptr<FakeTrayState>> trays;
  std::optional<int> exit_code;  // set by exit_process
  // "write back web storage", "exit <code>", in order; outlives the platform, which the
  // application owns.
  std::shared_ptr<std::vector<std::string>> ending_steps = std::make_shared<std::vector<std::string>>();
  std::string fail_window_creation;  // non-empty: create_window fails with this text
  bool composited = true;            // a compositor runs: transparent windows are see-through

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::function<void()> on_system_exit_;
  bool quit_requested_ = false;
};

}  // namespace webshell::testing
