#pragma once
// The message a page posts to the bridge: {id, cmd, args}. The id is the page's own counter and
// plays no part natively: the reply travels back through the message's own promise.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <webshell/result.hpp>

namespace webshell::detail {

struct BridgeCall {
  std::string cmd;
  nlohmann::json args;  // an empty object when the page sent none
};

Result<BridgeCall> parse_bridge_message(std::string_view message_json);

}  // namespace webshell::detail
