/*
 * Implements the application core: it owns the platform, the window cores, the tray entries, the
 * facilities with their commands and page scripts, and the run-event callback. run() hands control
 * to the platform loop, whose ready callback creates the declared windows, runs the set-up hook
 * and sends Ready. A bridge message from a window is parsed, checked against the authorisation
 * table and passed to its registered handler, and the answer is posted back to the main thread.
 * The ending_ flag is shared by request_exit, end_loop, exit_process and the destructor, so the
 * loop ends at most once and windows closed while ending start no further exit.
 */
#include "core/app_core.hpp"

#include <cstdio>

#include <app_context/authorisation.hpp>
#include <app_context/url_secrets.hpp>

#include "core/bridge_envelope.hpp"
#include "core/core_facilities.hpp"
#include "core/guarded.hpp"
#include "core/navigation_policy.hpp"
#include "core/page_script.hpp"
#include "core/tray_settings.hpp"
#include "core/window_options.hpp"

namespace webshell::detail {
namespace {

// An indent of -1 gives the answer as single-line text.
std::string to_json_text(const nlohmann::json& value) {
  // Invalid UTF-8 in a facility's answer must not fail the reply.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Stands between one platform tray and its settings. The backend reports menu picks and icon
// events here, and each report goes to the matching settings callback through guarded. A missing
// callback is skipped.
struct AppCore::Tray final : TrayObserver {
  Tray(AppCore& app, TraySettings s) : app(app), settings(std::move(s)) {}

  void on_menu_item(const std::string& item_id) override {
    if (!settings.on_menu_item) return;
    guarded("a tray-menu handler", [&] { settings.on_menu_item(app.facade(), item_id); });
  }
  void on_icon_event(const TrayIconEvent& event) override {
    if (!settings.on_icon_event) return;
    // A fresh handle is made for each event from the stored id.
    TrayIcon icon(app.facade(), settings.id);
    guarded("a tray-icon handler", [&] { settings.on_icon_event(icon, event); });
  }

  AppCore& app;
  TraySettings settings;
  std::unique_ptr<TrayBackend> backend;
};

// The facade is an App that points back at this core without owning it. Handlers, hooks and
// facilities all receive this facade.
AppCore::AppCore(app_context::AppContext context, std::unique_ptr<Platform> platform)
    : context_(std::move(context)),
      platform_(std::move(platform)),
      queue_(std::make_shared<MainQueue>(platform_.get())),
      facade_(this, nullptr) {}

AppCore::~AppCore() {
  // The last moment before the process can end: what the pages stored must reach the disk. The
  // windows the platform closes for it start no exit of their own.
  ending_ = true;
  platform_->write_back_web_storage();
  queue_->detach();
  for (auto& window : windows_) window->release();
  windows_.clear();
  trays_.clear();
}

// The registry keeps every duplicate it has seen, so once one error is recorded this call and
// every later addition fail with the first error.
Result<void> AppCore::add_facility(std::unique_ptr<Facility> facility) {
  facility->register_commands(commands_);
  if (!commands_.errors().empty()) return make_error(commands_.errors().front());
  // Each script reaches the existing windows for the pages they load later, and it is kept for
  // windows made afterwards.
  for (auto& script : facility->page_scripts()) {
    for (auto& window : windows_) {
      if (auto* backend = window->backend()) backend->add_page_script(script);
    }
    page_scripts_.push_back(std::move(script));
  }
  Facility& added = *facility;
  // The facility is stored before its set-up runs, so a failing set-up still leaves it registered,
  // with its commands.
  facilities_.push_back(std::move(facility));
  try {
    return added.setup(facade_);
  } catch (const std::exception& error) {
    return make_error(error.what());
  }
}

int AppCore::run(App::RunEventHandler on_run_event) {
  on_run_event_ = std::move(on_run_event);
  queue_->set_loop_thread();
  // A system exit ends the loop with code 0. run() returns whatever code end_loop stored.
  platform_->run([this] { on_loop_ready(); }, [this] { end_loop(0); });
  return exit_code_;
}

void AppCore::on_loop_ready() {
  for (const auto& settings : context_.config.declaredWindows) {
    // Declared windows whose settings say not to create them are skipped.
    if (!settings.create) continue;
    if (auto created = create_window(settings); !created) {
      std::fprintf(stderr, "Failed to setup app: error creating window %s: %s\n", settings.label.c_str(),
                   app_context::without_url_secrets(created.error()).c_str());
      exit_process(101);
      // exit_process may return when it is called inside a loop callback. The return stops the
      // rest of start-up.
      return;
    }
  }
  if (setup_hook_) {
    Result<void> result;
    try {
      result = setup_hook_(facade_);
    } catch (const std::exception& error) {
      result = make_error(error.what());
    }
    if (!result) {
      std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                   app_context::without_url_secrets(result.error()).c_str());
      exit_process(101);
      return;
    }
  }
  if (ending_) return;  // the hook ended the loop already
  RunEvent ready(RunEvent::Kind::Ready);
  dispatch_run_event(ready);
}

void AppCore::dispatch_run_event(RunEvent& event) {
  if (on_run_event_) guarded("the run-event handler", [&] { on_run_event_(facade_, event); });
}

// An absent code ends with 0. For example, request_exit(nullopt) with no veto leads to
// end_loop(0), and run() then returns 0.
void AppCore::request_exit(std::optional<int> code) {
  if (ending_) return;
  RunEvent event(RunEvent::Kind::ExitRequested, code);
  dispatch_run_event(event);
  if (!event.exit_prevented()) end_loop(code.value_or(0));
}

void AppCore::exit_process(int code) {
  // The windows the platform closes on the way out start no exit of their own.
  ending_ = true;
  platform_->exit_process(code);
}

// Runs only once. Exit goes to the callback first, then each facility's on_exit runs in the order
// the facilities were added (the core's own first), and then the platform loop is told to quit.
void AppCore::end_loop(int code) {
  if (ending_) return;
  ending_ = true;
  exit_code_ = code;
  RunEvent exit(RunEvent::Kind::Exit, code);
  dispatch_run_event(exit);
  for (auto& facility : facilities_) guarded("a facility's exit handling", [&] { facility->on_exit(facade_); });
  platform_->quit();
}

// A label is matched only among cores that still have a backend, so a label is free again for
// create_window once its window is gone.
std::shared_ptr<WindowCore> AppCore::find_window(std::string_view label) const {
  for (const auto& window : windows_) {
    if (window->label() == label && window->backend()) return window;
  }
  return nullptr;
}

Result<Window> AppCore::create_window(const app_context::WindowSettings& settings) {
  if (settings.label.empty()) return make_error("a window label must not be empty");
  if (find_window(settings.label)) {
    return make_error("a window with label `" + settings.label + "` already exists");
  }
  // Page scripts run in this order: the bridge script for this label first, then the facilities'
  // scripts in the order they were added.
  WindowSpec spec{settings, page_address(settings.url), {}, bridge_relay_script()};
  // A transparent window that the platform cannot draw see-through is treated as opaque here.
  const bool see_through = settings.transparent && platform_->draws_transparent_windows();
  spec.page_scripts.push_back(bridge_page_script(settings.label, settings.label, see_through));
  spec.page_scripts.insert(spec.page_scripts.end(), page_scripts_.begin(), page_scripts_.end());

  // The core is made before the backend because it is the observer the platform reports to.
  auto window = std::make_shared<WindowCore>(*this, settings.label);
  auto backend = platform_->create_window(spec, *window);
  if (!backend) return make_error(backend.error());
  window->attach(std::move(backend).value(), queue_);
  windows_.push_back(window);

  Window handle(window);
  for (auto& handler : window_created_handlers_) guarded("a window-created handler", [&] { handler(handle); });
  // A created handler may have destroyed the window, hence the check. Mapping comes only after
  // every handler has run.
  if (auto* created = window->backend()) created->show_as_created();
  return handle;
}

void AppCore::window_destroyed(WindowCore& window) {
  // The view's event subscriptions are dropped first.
  listeners_.forget_view(window.label());
  // The core is released on the next turn of the loop: the backend is still inside its own
  // destroy notification.
  std::shared_ptr<WindowCore> keep = window.shared_from_this();
  std::erase(windows_, keep);
  platform_->post([keep] {});
  // When the last window goes, an exit is requested with no code, and the run-event callback may
  // still veto it.
  if (windows_.empty()) request_exit(std::nullopt);
}

bool AppCore::navigation(const NavigationRequest& request) {
  const NavigationVerdict verdict = judge_navigation(request);
  // With no handler installed, a foreign address is neither loaded nor opened. The load flag goes
  // back to the view at once.
  if (verdict.open_externally && external_link_handler_) {
    // Later, on the loop: the view is in the middle of its policy decision.
    queue_->post([this, uri = request.uri] {
      // The handler is read again when the task runs, because it may have been replaced or is
      // still unset.
      if (external_link_handler_) guarded("the external-link handler", [&] { external_link_handler_(facade_, uri); });
    });
  }
  return verdict.load;
}

void AppCore::bridge_message(WindowCore& window, const std::string& message_json,
                             std::unique_ptr<PendingReply> pending) {
  // The pending reply becomes shared so the sink, copied into every Reply and every posted task,
  // can hold it. The window is held weakly, so an unanswered call does not keep a destroyed view
  // alive.
  std::shared_ptr<PendingReply> shared_pending = std::move(pending);
  std::weak_ptr<WindowCore> weak_window = window.weak_from_this();
  Reply::Sink sink = [queue = queue_, weak_window, shared_pending](Answer answer) {
    queue->post([weak_window, shared_pending, answer = std::move(answer)] {
      // A view destroyed meanwhile gets nothing; the pending reply is just released.
      auto target = weak_window.lock();
      if (!target || !target->backend()) return;
      if (answer.ok) {
        shared_pending->resolve(to_json_text(answer.value));
      } else {
        shared_pending->reject(answer.error);
      }
    });
  };

  auto call = parse_bridge_message(message_json);
  if (!call) {
    // This Reply carries no command name, because parsing failed before one was known.
    Reply(sink).reject(call.error());
    return;
  }
  Reply reply(sink, call->cmd);
  // A name without a facility part names nothing the table could grant.
  if (call->cmd.find('|') == std::string::npos) {
    reply.reject(app_context::command_not_found_text(call->cmd));
    return;
  }

  // The origin comes from the backend's current address and the shell's own label, never from the
  // message itself.
  const std::string page_uri = window.backend()->uri();
  app_context::CallOrigin origin{window.label(), window.label(), is_app_page(page_uri), page_uri};
  // The check yields either a refusal text or the grants it kept for this call.
  auto checked = app_context::check_call(context_.authorisation, call->cmd, origin);
  if (auto* refusal = std::get_if<std::string>(&checked)) {
    reply.reject(*refusal);
    return;
  }
  const CommandHandler* handler = commands_.find(call->cmd);
  if (!handler) {
    reply.reject(app_context::command_not_found_text(call->cmd));
    return;
  }
  CallContext context{window.label(), window.label(), page_uri,
                      std::get<std::vector<const app_context::OperationGrant*>>(std::move(checked)), window.page()};
  // The handler gets its own copy of the reply. If the handler answered before throwing, that
  // first answer stands. For example, a throw of std::runtime_error("x") gives the page "x", and a
  // throw of anything else gives "command <name> failed".
  try {
    (*handler)(facade_, context, std::move(call->args), reply);
  } catch (const std::exception& error) {
    reply.reject(error.what());
  } catch (...) {
    reply.reject("command " + call->cmd + " failed");
  }
}

void AppCore::emit(std::string_view event, const nlohmann::json& payload) {
  deliver(listeners_.broadcast(event), event, payload);
}

void AppCore::emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) {
  deliver(listeners_.to_window(label, event), event, payload);
}

// Deliveries to views that no longer exist are skipped. For example, a subscription with id 3
// receives {"event":…,"id":3,"payload":…}.
void AppCore::deliver(const std::vector<Delivery>& deliveries, std::string_view event,
                      const nlohmann::json& payload) {
  for (const auto& delivery : deliveries) {
    auto window = find_window(delivery.view);
    if (!window) continue;
    nlohmann::json delivered{{"event", event}, {"id", delivery.id}, {"payload", payload}};
    window->backend()->deliver_event(to_json_text(delivered));
  }
}

Result<TrayIcon> AppCore::create_tray_icon(TraySettings settings) {
  if (auto valid = validate_tray_settings(settings); !valid) return make_error(valid.error());
  // The default id counts the icons that exist. With two icons, the next unnamed one becomes
  // "tray-3", and if a named icon already holds that id the duplicate check below fails.
  if (settings.id.empty()) settings.id = "tray-" + std::to_string(trays_.size() + 1);
  if (has_tray(settings.id)) return make_error("a tray icon with id `" + settings.id + "` already exists");
  // The entry is made first because it is the observer the backend reports to. If the platform
  // fails, the entry is discarded and nothing is registered.
  auto tray = std::make_unique<Tray>(*this, std::move(settings));
  auto backend = platform_->create_tray(tray->settings, *tray);
  if (!backend) return make_error(backend.error());
  tray->backend = std::move(backend).value();
  TrayIcon icon(facade_, tray->settings.id);
  trays_.push_back(std::move(tray));
  return icon;
}

std::vector<std::string> AppCore::tray_ids() const {
  std::vector<std::string> ids;
  for (const auto& tray : trays_) ids.push_back(tray->settings.id);
  return ids;
}

// Ids are unique because create_tray_icon checks them. An unknown id yields false.
bool AppCore::tray_embedded(std::string_view id) const {
  for (const auto& tray : trays_) {
    if (tray->settings.id == id) return tray->backend->is_embedded();
  }
  return false;
}

bool AppCore::has_tray(std::string_view id) const {
  for (const auto& tray : trays_) {
    if (tray->settings.id == id) return true;
  }
  return false;
}

}  // namespace webshell::detail
