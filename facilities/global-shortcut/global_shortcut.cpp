/*
 * Offers system-wide shortcuts to the page as commands under "global_shortcut|". setup makes a
 * grabber through the injected factory and a ShortcutRegistry on it. Until that has worked, every
 * command rejects with the stored reason: the default text, or the factory's error. The two
 * register commands take a list of shortcut texts and a channel, and send each shortcut event on
 * that channel; a press also records user input at the grabber's event time.
 */
#include "global_shortcut.hpp"

#include <string>
#include <utility>
#include <vector>

#include <webshell/app.hpp>
#include <webshell/channel.hpp>
#include <webshell/command.hpp>

namespace global_shortcut {
namespace {

using nlohmann::json;

// Accepts only an object whose shortcuts field is a list of texts; an empty list passes, and any
// other item type fails the whole call.
webshell::Result<std::vector<std::string>> shortcuts_arg(const json& args) {
  const auto error = webshell::make_error("invalid args: `shortcuts` must be a list of texts");
  if (!args.is_object()) return error;
  auto list = args.find("shortcuts");
  if (list == args.end() || !list->is_array()) return error;
  std::vector<std::string> shortcuts;
  for (const auto& item : *list) {
    if (!item.is_string()) return error;
    shortcuts.push_back(item.get<std::string>());
  }
  return shortcuts;
}

// Success resolves with null; failure rejects with the outcome's message.
void answer(webshell::Reply& reply, const webshell::Result<void>& outcome) {
  if (outcome) {
    reply.resolve(nullptr);
  } else {
    reply.reject(outcome.error());
  }
}

}  // namespace

GlobalShortcutFacility::GlobalShortcutFacility(GrabberFactory make_grabber)
    : make_grabber_(std::move(make_grabber)), unavailable_("System-wide shortcuts are not set up") {}

// The registry lets its keys go before the grabber goes.
GlobalShortcutFacility::~GlobalShortcutFacility() { registry_.reset(); }

// On failure app_, grabber_ and registry_ stay unset and unavailable_ keeps the reason for the
// commands.
webshell::Result<void> GlobalShortcutFacility::setup(webshell::App& app) {
  auto grabber = make_grabber_();
  if (!grabber) {
    unavailable_ = grabber.error();
    return webshell::make_error(grabber.error());
  }
  app_ = &app;
  grabber_ = std::move(grabber).value();
  registry_ = std::make_unique<ShortcutRegistry>(*grabber_);
  // With the registry in place unavailable_ is no longer read; clearing it keeps nothing stale.
  unavailable_.reset();
  return {};
}

void GlobalShortcutFacility::register_commands(webshell::CommandRegistry& registry) {
  // Every handler below runs only with a registry: without one, the call fails saying why.
  auto add = [this, &registry](std::string operation, auto handler) {
    registry.add("global_shortcut|" + operation,
                 [this, handler](webshell::App&, const webshell::CallContext& call, json args, webshell::Reply reply) {
                   if (!registry_) return reply.reject(*unavailable_);
                   handler(call, args, reply);
                 });
  };

  add("is_registered", [this](const webshell::CallContext&, const json& args, webshell::Reply& reply) {
    // find is only called on an object; for anything else the iterator equals end and the call is
    // rejected.
    auto shortcut = args.is_object() ? args.find("shortcut") : args.end();
    if (!args.is_object() || shortcut == args.end() || !shortcut->is_string()) {
      return reply.reject("invalid args: `shortcut` must be a text");
    }
    auto registered = registry_->is_registered(shortcut->get<std::string>());
    if (!registered) return reply.reject(registered.error());
    reply.resolve(registered.value());
  });

  auto register_with_channel = [this](const webshell::CallContext& call, const json& args, webshell::Reply& reply) {
    auto shortcuts = shortcuts_arg(args);
    if (!shortcuts) return reply.reject(shortcuts.error());
    // The channel named by the handler argument is checked before anything is registered.
    auto channel = webshell::Channel::from_arg(call, args, "handler");
    if (!channel) return reply.reject(channel.error());
    answer(reply, registry_->register_shortcuts(
                      shortcuts.value(), [this, channel = std::move(channel).value()](const std::string& shortcut, ShortcutState state) {
                        if (state == ShortcutState::Pressed) app_->note_user_input(grabber_->event_time());
                        channel.send({{"shortcut", shortcut}, {"state", state_name(state)}});
                      }));
  };
  // register and register_all share one handler and behave alike.
  add("register", register_with_channel);
  add("register_all", register_with_channel);

  add("unregister", [this](const webshell::CallContext&, const json& args, webshell::Reply& reply) {
    auto shortcuts = shortcuts_arg(args);
    if (!shortcuts) return reply.reject(shortcuts.error());
    answer(reply, registry_->unregister_shortcuts(shortcuts.value()));
  });

  // Takes no arguments; whatever is passed is ignored and the call always resolves.
  add("unregister_all", [this](const webshell::CallContext&, const json&, webshell::Reply& reply) {
    registry_->unregister_all();
    reply.resolve(nullptr);
  });
}

}  // namespace global_shortcut
