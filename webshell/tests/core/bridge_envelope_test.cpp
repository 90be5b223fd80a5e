/*
 * Tests parse_bridge_message, which turns a page's JSON text into a call holding a command name
 * and an argument object, or into an error. A message is accepted only as an object with a
 * non-empty string "cmd". An absent or null "args" becomes an empty object. Every refusal's error
 * starts with "invalid bridge message".
 */
#include "core/bridge_envelope.hpp"

#include <gtest/gtest.h>

namespace webshell::detail {
namespace {

TEST(BridgeEnvelope, ReadsTheCommandAndItsArguments) {
  auto call = parse_bridge_message(R"({"id": 7, "cmd": "window|show", "args": {"label": "main"}})");
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call.value().cmd, "window|show");
  EXPECT_EQ(call.value().args, nlohmann::json({{"label", "main"}}));
}

TEST(BridgeEnvelope, MissingArgumentsBecomeAnEmptyObject) {
  for (const char* message : {R"({"cmd": "window|get_all_windows"})", R"({"cmd": "a|b", "args": null})"}) {
    auto call = parse_bridge_message(message);
    ASSERT_TRUE(call.ok()) << message;
    EXPECT_EQ(call.value().args, nlohmann::json::object());
  }
}

TEST(BridgeEnvelope, MalformedMessagesAreRefused) {
  for (const char* message : {"", "not json", "[]", "42", R"({"args": {}})", R"({"cmd": 5})", R"({"cmd": ""})"}) {
    auto call = parse_bridge_message(message);
    EXPECT_FALSE(call.ok()) << message;
    if (!call.ok()) {
      EXPECT_TRUE(call.error().starts_with("invalid bridge message")) << call.error();
    }
  }
}

}  // namespace
}  // namespace webshell::detail
