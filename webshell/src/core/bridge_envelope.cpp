/*
 * Turns a page's posted JSON text into a command name and arguments, rejecting anything but an
 * object with a non-empty string `cmd`; `id` is never read.
 */
#include "core/bridge_envelope.hpp"

namespace webshell::detail {

Result<BridgeCall> parse_bridge_message(std::string_view message_json) {
  // Malformed text yields a discarded value instead of an exception, and that value fails the
  // object test below.
  auto message = nlohmann::json::parse(message_json, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return make_error("invalid bridge message: expected {id, cmd, args}");
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return make_error("invalid bridge message: `cmd` must be a non-empty string");
  }
  BridgeCall call{cmd->get<std::string>(), nlohmann::json::object()};
  // An explicit null `args` counts as absent and keeps the empty object.
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
    call.args = *args;
  }
  return call;
}

}  // namespace webshell::detail
