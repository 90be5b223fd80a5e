/*
 * Turns the page commands of the notification facility into calls on a `Notifier` that only exists
 * once `setup` has run. The facility holds a shared slot, and every handler captures a copy of
 * that slot, not the notifier inside it. `setup` fills the slot from the factory with the
 * configured application name, so a command that arrives before `setup` would dereference an empty
 * pointer. `notify` checks its arguments before it reaches the notifier. All handlers reply from
 * the notifier's callback, which may fire later and on another thread.
 */
#include "notification.hpp"

#include <utility>

#include <webshell/app.hpp>
#include <webshell/command.hpp>

#include "notification_page_script.hpp"

namespace notification {
namespace {

using webshell::App;
using webshell::CallContext;
using webshell::Reply;
using NotifierSlot = std::shared_ptr<std::unique_ptr<Notifier>>;

// Permission is "granted" while a notification server answers, "denied" otherwise.
std::string_view permission_text(bool server_reachable) { return server_reachable ? "granted" : "denied"; }

// Answers every permission question alike: the desktop has no prompt to ask the user with, so
// asking, checking and reading the state all come down to whether a server answers.
webshell::CommandHandler permission_handler(NotifierSlot notifier) {
  // Capturing the slot lets the handler see whatever notifier `setup` puts into it after
  // registration. `reply` is copied into the callback because the callback may outlive this call.
  return [notifier](App&, const CallContext&, nlohmann::json, Reply reply) {
    (*notifier)->check_server([reply](bool reachable) { reply.resolve(permission_text(reachable)); });
  };
}

}  // namespace

// Example: {"title":"T","body":null} gives {T, nullopt}. {"title":7} fails on the title check.
// Members other than title and body are never looked at.
webshell::Result<NotificationRequest> parse_notify_args(const nlohmann::json& args) {
  if (!args.is_object()) return webshell::make_error("invalid args: expected an object with `title`");
  auto title = args.find("title");
  if (title == args.end() || !title->is_string()) {
    return webshell::make_error("invalid args: `title` must be a string");
  }
  // The body stays absent unless a non-null body member is present, so a missing body and a null
  // body read the same.
  NotificationRequest request{title->get<std::string>(), std::nullopt};
  if (auto body = args.find("body"); body != args.end() && !body->is_null()) {
    if (!body->is_string()) return webshell::make_error("invalid args: `body` must be a string");
    request.body = body->get<std::string>();
  }
  return request;
}

NotificationFacility::NotificationFacility(NotifierFactory make_notifier) : make_notifier_(std::move(make_notifier)) {}

void NotificationFacility::register_commands(webshell::CommandRegistry& registry) {
  // Parse errors reject here and never reach the notifier. A successful show resolves with null.
  registry.add("notification|notify", [notifier = notifier_](App&, const CallContext&, nlohmann::json args, Reply reply) {
    auto request = parse_notify_args(args);
    if (!request) {
      reply.reject(request.error());
      return;
    }
    (*notifier)->show(std::move(request).value(), [reply](webshell::Result<void> shown) {
      if (shown) {
        reply.resolve(nullptr);
      } else {
        reply.reject(shown.error());
      }
    });
  });
  registry.add("notification|is_permission_granted",
               [notifier = notifier_](App&, const CallContext&, nlohmann::json, Reply reply) {
                 (*notifier)->check_server([reply](bool reachable) { reply.resolve(reachable); });
               });
  // Each name gets its own handler from `permission_handler`, and all of them share the one slot.
  for (const char* name : {"notification|request_permission", "notification|permission_state",
                           "notification|check_permissions"}) {
    registry.add(name, permission_handler(notifier_));
  }
}

std::vector<std::string> NotificationFacility::page_scripts() const { return {notification_page_script()}; }

// Replacing the slot's contents switches every handler that is already registered over to the new
// notifier. This step itself never fails.
webshell::Result<void> NotificationFacility::setup(App& app) {
  *notifier_ = make_notifier_(app.config().appName);
  return {};
}

}  // namespace notification
