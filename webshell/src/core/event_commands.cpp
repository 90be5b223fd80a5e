// The event broadcast: pages emit events and subscribe to them.

#include <webshell/app.hpp>

#include "core/app_core.hpp"
#include "core/command_args.hpp"
#include "core/core_facilities.hpp"

namespace webshell::detail {
namespace {

// {kind: "Any"} listens to every window; {kind: "WebviewWindow", label} to one.
Result<std::optional<std::string>> parse_target(const nlohmann::json& target) {
  // A missing target arrives as null and fails string_arg, so every command that parses a target
  // rejects a call without one.
  auto kind = string_arg(target, "kind");
  if (!kind) return make_error("invalid args: `target` must be {kind: \"Any\"} or {kind: \"WebviewWindow\", label}");
  // An empty optional means any window.
  if (kind.value() == "Any") return std::optional<std::string>{};
  if (kind.value() == "WebviewWindow") {
    auto label = string_arg(target, "label");
    if (!label) return make_error("invalid args: a WebviewWindow target needs a `label`");
    return std::optional<std::string>{label.value()};
  }
  return make_error("invalid args: unknown target kind `" + kind.value() + "`");
}

Result<std::string> event_name(const nlohmann::json& args) {
  auto name = string_arg(args, "event");
  // An empty name is rejected here; other errors from string_arg pass through unchanged.
  if (name && name.value().empty()) return make_error("invalid args: `event` must not be empty");
  return name;
}

// A missing payload is emitted as null.
void emit(App& app, const CallContext&, nlohmann::json args, Reply reply) {
  auto event = event_name(args);
  if (!event) return reply.reject(event.error());
  app.emit(event.value(), optional_arg(args, "payload"));
  reply.resolve(nullptr);
}

void emit_to(App& app, const CallContext&, nlohmann::json args, Reply reply) {
  auto event = event_name(args);
  if (!event) return reply.reject(event.error());
  auto target = parse_target(optional_arg(args, "target"));
  if (!target) return reply.reject(target.error());
  // An Any target takes the same path as event|emit.
  if (target.value()) {
    app.emit_to(*target.value(), event.value(), optional_arg(args, "payload"));
  } else {
    app.emit(event.value(), optional_arg(args, "payload"));
  }
  reply.resolve(nullptr);
}

// The subscription belongs to the calling web view's label and keeps the page's own handler number
// as its id. That number is also the resolved value, so the page's listen promise yields the id it
// chose.
void listen(App& app, const CallContext& call, nlohmann::json args, Reply reply) {
  auto event = event_name(args);
  if (!event) return reply.reject(event.error());
  auto target = parse_target(optional_arg(args, "target"));
  if (!target) return reply.reject(target.error());
  auto handler = integer_arg(args, "handler");
  if (!handler) return reply.reject(handler.error());
  AppCore::of(app).listeners().listen(
      Subscription{call.webview_label, handler.value(), event.value(), target.value()});
  reply.resolve(handler.value());
}

void unlisten(App& app, const CallContext& call, nlohmann::json args, Reply reply) {
  auto event = event_name(args);
  if (!event) return reply.reject(event.error());
  auto id = integer_arg(args, "eventId");
  if (!id) return reply.reject(id.error());
  // Removes only a subscription that matches view, event and id; a wrong event name removes
  // nothing, yet the call still resolves.
  AppCore::of(app).listeners().unlisten(call.webview_label, event.value(), id.value());
  reply.resolve(nullptr);
}

class EventFacility final : public Facility {
 public:
  std::string_view name() const override { return "event"; }

  // A facility that adds any of these names again has that add recorded as an error.
  void register_commands(CommandRegistry& registry) override {
    registry.add("event|emit", emit);
    registry.add("event|emit_to", emit_to);
    registry.add("event|listen", listen);
    registry.add("event|unlisten", unlisten);
  }
};

}  // namespace

// Each call makes a new facility, which holds no state.
std::unique_ptr<Facility> make_event_facility() { return std::make_unique<EventFacility>(); }

}  // namespace webshell::detail
