// The App facade over the application core.

#include <webshell/app.hpp>

#include "core/app_core.hpp"

namespace webshell {

// The builder passes the same core as the pointer and as the owner. Every call goes through core_,
// and owned_ keeps the core alive. The core's own facade is built with a null owner, so that App
// reaches the core without owning it.
App::App(detail::AppCore* core, std::unique_ptr<detail::AppCore> owned) : core_(core), owned_(std::move(owned)) {}
// A defaulted move copies core_ and hands the ownership held in owned_ to the new App.
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

int App::run(RunEventHandler on_run_event) { return core_->run(std::move(on_run_event)); }

const app_context::AppContext& App::context() const { return core_->context(); }
const app_context::AppConfig& App::config() const { return core_->context().config; }
const app_context::AppIdentity& App::identity() const { return core_->context().identity; }

std::optional<Window> App::get_window(std::string_view label) const {
  auto window = core_->find_window(label);
  if (!window) return std::nullopt;
  return Window(window);
}

std::vector<Window> App::windows() const {
  std::vector<Window> out;
  for (const auto& window : core_->windows()) {
    // Only window cores that still hold a native backend are listed. find_window uses the same
    // test, so a window on its way out never appears here.
    if (window->backend()) out.emplace_back(window);
  }
  return out;
}

Result<Window> App::create_window(const app_context::WindowSettings& settings) {
  return core_->create_window(settings);
}

void App::on_window_created(std::function<void(Window&)> handler) {
  core_->on_window_created(std::move(handler));
}

void App::emit(std::string_view event, const nlohmann::json& payload) { core_->emit(event, payload); }

void App::emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) {
  core_->emit_to(label, event, payload);
}

void App::on_external_link(std::function<void(App&, const std::string& url)> handler) {
  core_->on_external_link(std::move(handler));
}

// The task goes through the core's MainQueue rather than straight to the platform.
void App::run_on_main_thread(std::function<void()> task) { core_->queue()->post(std::move(task)); }

void App::note_user_input(uint32_t display_time) { core_->recent_user_input().note(display_time); }

void App::request_exit(std::optional<int> code) { core_->request_exit(code); }

// The core sets its ending flag before the platform ends the process. Windows closed on the way
// out therefore start no exit request of their own.
void App::exit(int code) { core_->exit_process(code); }

Result<void> App::add_facility(std::unique_ptr<Facility> facility) {
  return core_->add_facility(std::move(facility));
}

Result<TrayIcon> App::create_tray_icon(TraySettings settings) {
  return core_->create_tray_icon(std::move(settings));
}

std::vector<TrayIcon> App::tray_icons() const {
  std::vector<TrayIcon> out;
  // TrayIcon needs a non-const App, hence the const_cast. Each handle is built anew from an id, in
  // the order the registry holds the icons.
  for (const auto& id : core_->tray_ids()) out.emplace_back(const_cast<App&>(*this), id);
  return out;
}

// An id the core does not know yields false.
bool TrayIcon::is_embedded() const { return detail::AppCore::of(*app_).tray_embedded(id_); }

}  // namespace webshell
