// The window facility: the window and web-view operations pages call. Every operation names its
// target by label; only the caller was checked against the authorisation table.

#include <functional>

#include <webshell/app.hpp>

#include "core/command_args.hpp"
#include "core/core_facilities.hpp"
#include "core/window_options.hpp"

namespace webshell::detail {
namespace {

// These overloads cover every non-void value type the window queries below return; answer() picks
// one by overload on result.value().
nlohmann::json to_json(PhysicalSize size) { return {{"width", size.width}, {"height", size.height}}; }
nlohmann::json to_json(PhysicalPosition position) { return {{"x", position.x}, {"y", position.y}}; }
nlohmann::json to_json(const std::string& text) { return text; }
nlohmann::json to_json(bool flag) { return flag; }
nlohmann::json to_json(double number) { return number; }

// Settles the reply from a Result. An error rejects with its message, a void success resolves to
// null, and any other value resolves to its JSON form.
template <class T>
void answer(const Reply& reply, const Result<T>& result) {
  if (!result) return reply.reject(result.error());
  if constexpr (std::is_void_v<T>) {
    reply.resolve(nullptr);
  } else {
    reply.resolve(to_json(result.value()));
  }
}

// A handler that applies `op` to the window named by the call's `label`.
template <class Op>
CommandHandler on_target(Op op) {
  // The label is read from the call's arguments and looked up through the app. A missing or
  // mistyped label rejects with string_arg's error, and an unknown one rejects as not found. The
  // call context is not consulted here.
  return [op](App& app, const CallContext&, nlohmann::json args, Reply reply) {
    auto label = string_arg(args, "label");
    if (!label) return reply.reject(label.error());
    auto window = app.get_window(label.value());
    if (!window) return reply.reject("window not found: " + label.value());
    answer(reply, op(*window));
  };
}

// The request's own label replaces whatever label the parsed settings hold. Null options give
// default settings. A failed creation rejects with its error; success resolves to null, with
// nothing more about the new window.
void create_webview_window(App& app, const CallContext&, nlohmann::json args, Reply reply) {
  auto label = string_arg(args, "label");
  if (!label) return reply.reject(label.error());
  auto settings = parse_window_options(optional_arg(args, "options"));
  if (!settings) return reply.reject(settings.error());
  settings.value().label = label.value();
  auto created = app.create_window(settings.value());
  if (!created) return reply.reject(created.error());
  reply.resolve(nullptr);
}

class WindowFacility final : public Facility {
 public:
  std::string_view name() const override { return "window"; }

  void register_commands(CommandRegistry& registry) override {
    // Resolves to an array of the labels of app.windows(), in the order that call yields them.
    registry.add("window|get_all_windows", [](App& app, const CallContext&, nlohmann::json, Reply reply) {
      auto labels = nlohmann::json::array();
      for (const auto& window : app.windows()) labels.push_back(window.label());
      reply.resolve(std::move(labels));
    });
    registry.add("webview|create_webview_window", create_webview_window);

    // std::mem_fn turns each member function into a callable taking a Window, which on_target
    // applies to the window it looked up.
    registry.add("window|show", on_target(std::mem_fn(&Window::show)));
    registry.add("window|hide", on_target(std::mem_fn(&Window::hide)));
    registry.add("window|set_focus", on_target(std::mem_fn(&Window::set_focus)));
    registry.add("window|minimize", on_target(std::mem_fn(&Window::minimize)));
    registry.add("window|unminimize", on_target(std::mem_fn(&Window::unminimize)));
    registry.add("window|maximize", on_target(std::mem_fn(&Window::maximize)));
    registry.add("window|unmaximize", on_target(std::mem_fn(&Window::unmaximize)));
    // Reads the maximized state and then takes the opposite action. If the state cannot be read,
    // its error is passed on and the window is left as it is.
    registry.add("window|toggle_maximize", on_target([](const Window& w) -> Result<void> {
                   auto maximized = w.is_maximized();
                   if (!maximized) return make_error(maximized.error());
                   return maximized.value() ? w.unmaximize() : w.maximize();
                 }));
    // Goes through Window::close, so a CloseRequested handler may refuse, and the page is still
    // resolved with null.
    registry.add("window|close", on_target(std::mem_fn(&Window::close)));
    registry.add("window|start_dragging", on_target(std::mem_fn(&Window::start_dragging)));

    registry.add("window|is_visible", on_target(std::mem_fn(&Window::is_visible)));
    registry.add("window|is_focused", on_target(std::mem_fn(&Window::is_focused)));
    registry.add("window|is_minimized", on_target(std::mem_fn(&Window::is_minimized)));
    registry.add("window|is_maximized", on_target(std::mem_fn(&Window::is_maximized)));
    registry.add("window|is_fullscreen", on_target(std::mem_fn(&Window::is_fullscreen)));
    registry.add("window|is_decorated", on_target(std::mem_fn(&Window::is_decorated)));
    registry.add("window|is_resizable", on_target(std::mem_fn(&Window::is_resizable)));
    registry.add("window|title", on_target(std::mem_fn(&Window::title)));
    registry.add("window|scale_factor", on_target(std::mem_fn(&Window::scale_factor)));
    registry.add("window|inner_size", on_target(std::mem_fn(&Window::inner_size)));
    registry.add("window|outer_size", on_target(std::mem_fn(&Window::outer_size)));
    registry.add("window|inner_position", on_target(std::mem_fn(&Window::inner_position)));
    registry.add("window|outer_position", on_target(std::mem_fn(&Window::outer_position)));
  }
};

}  // namespace

std::unique_ptr<Facility> make_window_facility() { return std::make_unique<WindowFacility>(); }

}  // namespace webshell::detail
