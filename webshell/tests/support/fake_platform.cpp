/*
 * Stands in for the native side: create_window makes a shared FakeWindowState seeded from the spec
 * plus a FakeWindow backend that writes every requested operation into that state, and the
 * platform keeps the state in `windows` so tests can read it after the core has released the
 * backend. Tests play the page and the user through the state's helpers, which call the core's
 * observer directly, and bridge answers land in a shared optional through FakeReply. Posted tasks
 * wait in a mutex-guarded queue and run first in, first out only inside run() or drain(); tasks
 * queued by a running task run in the same pass.
 */
#include "webshell_testing/fake_platform.hpp"

namespace webshell::testing {
namespace {

// Writes the core's answer into the optional the test holds; resolve parses the value text as
// JSON, so a value that is not valid JSON throws instead of being stored.
class FakeReply final : public PendingReply {
 public:
  explicit FakeReply(std::shared_ptr<std::optional<PageAnswer>> out) : out_(std::move(out)) {}
  void resolve(const std::string& value_json) override {
    *out_ = PageAnswer{true, nlohmann::json::parse(value_json), {}};
  }
  void reject(const std::string& message) override { *out_ = PageAnswer{false, nullptr, message}; }

 private:
  std::shared_ptr<std::optional<PageAnswer>> out_;
};

class FakeWindow final : public WindowBackend {
 public:
  explicit FakeWindow(std::shared_ptr<FakeWindowState> state) : s_(std::move(state)) {}
  // The state outlives the backend, so clearing the observer here is how a test can see that the
  // core released this window.
  ~FakeWindow() override { s_->observer = nullptr; }

  // Applies the spec's visibility without recording a call, so `calls` lists only operations the
  // core asked for explicitly.
  void show_as_created() override {
    if (s_->spec.settings.visible) s_->visible = true;
  }
  void show() override {
    record("show");
    s_->visible = true;
  }
  void hide() override {
    record("hide");
    s_->visible = false;
  }
  void set_focus(std::optional<uint32_t> user_input_time) override {
    record("set_focus");
    s_->focus_times.push_back(user_input_time);
    // Every call is recorded along with its input time, but the observer hears of focus only on
    // the change from unfocused to focused; nothing in the fake clears `focused` again, so later
    // calls notify nothing.
    if (!s_->focused) {
      s_->focused = true;
      s_->observer->on_focus_changed(true);
    }
  }
  void minimize() override {
    record("minimize");
    s_->minimized = true;
  }
  void unminimize() override {
    record("unminimize");
    s_->minimized = false;
  }
  void maximize() override {
    record("maximize");
    s_->maximized = true;
  }
  void unmaximize() override {
    record("unmaximize");
    s_->maximized = false;
  }
  void set_fullscreen(bool on) override {
    record("set_fullscreen");
    s_->fullscreen = on;
  }
  void set_decorations(bool on) override {
    record("set_decorations");
    s_->decorated = on;
  }
  void set_title(const std::string& title) override {
    record("set_title");
    s_->title = title;
  }
  void set_inner_size(PhysicalSize size) override {
    record("set_inner_size");
    s_->size = size;
  }
  void set_outer_position(PhysicalPosition position) override {
    record("set_outer_position");
    s_->position = position;
  }
  // Fails while the window is hidden; otherwise it succeeds and changes nothing.
  Result<void> start_dragging() override {
    record("start_dragging");
    if (!s_->visible) return make_error("window is not shown");
    return {};
  }
  void destroy() override {
    record("destroy");
    s_->destroyed = true;
    s_->visible = false;
    // The observer is told synchronously, inside the call that destroyed the window.
    s_->observer->on_destroyed();
  }

  bool is_visible() const override { return s_->visible; }
  bool is_focused() const override { return s_->focused; }
  bool is_minimized() const override { return s_->minimized; }
  bool is_maximized() const override { return s_->maximized; }
  bool is_fullscreen() const override { return s_->fullscreen; }
  bool is_decorated() const override { return s_->decorated; }
  bool is_resizable() const override { return s_->resizable; }
  std::string title() const override { return s_->title; }
  std::string uri() const override { return s_->uri; }
  double scale_factor() const override { return 1.0; }
  PhysicalSize inner_size() const override { return s_->size; }
  // The fake has no frame, so inner and outer sizes (and the two positions below) are the same.
  PhysicalSize outer_size() const override { return s_->size; }
  PhysicalPosition inner_position() const override { return s_->position; }
  PhysicalPosition outer_position() const override { return s_->position; }
  // One fixed monitor at the origin, 1920 by 1080 at scale 1, whatever the window's own size.
  std::vector<Monitor> available_monitors() const override { return {{"fake", {0, 0}, {1920, 1080}, 1.0}}; }

  // Events and channel messages are stored parsed so tests can compare them as JSON; text that is
  // not valid JSON throws here.
  void deliver_event(const std::string& event_json) override {
    s_->delivered.push_back(nlohmann::json::parse(event_json));
  }
  void deliver_channel_message(const std::string& message_json) override {
    s_->channel_messages.push_back(nlohmann::json::parse(message_json));
  }
  void add_page_script(const std::string& source) override { s_->added_scripts.push_back(source); }

 private:
  void record(const char* name) { s_->calls.emplace_back(name); }
  std::shared_ptr<FakeWindowState> s_;
};

class FakeTray final : public TrayBackend {
 public:
  explicit FakeTray(std::shared_ptr<FakeTrayState> state) : s_(std::move(state)) {}
  ~FakeTray() override { s_->observer = nullptr; }
  bool is_embedded() const override { return s_->embedded; }

 private:
  std::shared_ptr<FakeTrayState> s_;
};

}  // namespace

// The returned optional stays empty until the core resolves or rejects the reply, which may happen
// only once a queued task has run.
std::shared_ptr<std::optional<PageAnswer>> FakeWindowState::post(const nlohmann::json& message) {
  auto out = std::make_shared<std::optional<PageAnswer>>();
  observer->on_bridge_message(message.dump(), std::make_unique<FakeReply>(out));
  return out;
}

std::shared_ptr<std::optional<PageAnswer>> FakeWindowState::invoke(const std::string& cmd, nlohmann::json args) {
  // The counter is shared by every window and every test in the process, so ids keep rising (1, 2,
  // 3, ...) and are never reused.
  static int next_id = 1;
  return post({{"id", next_id++}, {"cmd", cmd}, {"args", std::move(args)}});
}

bool FakeWindowState::request_navigation(const std::string& target, NavigationRequest::Kind kind) {
  return observer->on_navigation({target, kind});
}

void FakeWindowState::navigate(const std::string& new_uri) {
  uri = new_uri;
  observer->on_page_changed();
}

// When the core refuses the close nothing changes; otherwise the effect is that of destroy(),
// except that no "destroy" call is recorded.
bool FakeWindowState::user_close() {
  if (!observer->on_close_requested()) return false;
  destroyed = true;
  visible = false;
  observer->on_destroyed();
  return true;
}

Result<std::unique_ptr<WindowBackend>> FakePlatform::create_window(const WindowSpec& spec, WindowObserver& observer) {
  // A non-empty failure text makes every creation fail without adding any state.
  if (!fail_window_creation.empty()) return make_error(fail_window_creation);
  auto state = std::make_shared<FakeWindowState>();
  state->spec = spec;
  state->observer = &observer;
  state->uri = spec.url;
  state->decorated = spec.settings.decorations;
  state->resizable = spec.settings.resizable;
  state->title = spec.settings.title;
  // Only the size comes from the settings; the position stays at its default until
  // set_outer_position is called.
  state->size = {static_cast<uint32_t>(spec.settings.width), static_cast<uint32_t>(spec.settings.height)};
  windows.push_back(state);
  return std::unique_ptr<WindowBackend>(std::make_unique<FakeWindow>(state));
}

Result<std::unique_ptr<TrayBackend>> FakePlatform::create_tray(const TraySettings& settings, TrayObserver& observer) {
  auto state = std::make_shared<FakeTrayState>(FakeTrayState{settings, &observer});
  trays.push_back(state);
  return std::unique_ptr<TrayBackend>(std::make_unique<FakeTray>(state));
}

// on_ready is appended behind any tasks queued before run; the loop returns as soon as the queue
// is empty or quit() was called, and it never waits for further tasks.
void FakePlatform::run(std::function<void()> on_ready, std::function<void()> on_system_exit) {
  on_system_exit_ = std::move(on_system_exit);
  quit_requested_ = false;
  post(std::move(on_ready));
  while (!quit_requested_) {
    std::function<void()> task;
    {
      // The lock is held only while taking a task, so a running task can post more without
      // deadlocking.
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void FakePlatform::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

// Like run() but ignores quit(), returning only when no task is left.
void FakePlatform::drain() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

// Does nothing until run() has stored a handler; after that it calls the handler from the most
// recent run().
void FakePlatform::system_exit() {
  if (on_system_exit_) on_system_exit_();
}

std::shared_ptr<FakeWindowState> FakePlatform::window(const std::string& label) const {
  // Searched from the newest, so when a label is reused the latest window wins over earlier
  // destroyed ones.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if ((*it)->spec.settings.label == label) return *it;
  }
  return nullptr;
}

}  // namespace webshell::testing
