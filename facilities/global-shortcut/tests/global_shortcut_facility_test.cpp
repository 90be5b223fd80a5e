// The bridge operations on the fake platform, with a fake display behind the registry.
#include "global_shortcut.hpp"

#include <gtest/gtest.h>
#include <webshell_testing/test_app.hpp>

#include "fake_key_grabber.hpp"

namespace global_shortcut {
namespace {

using nlohmann::json;
using testing::FakeKeyGrabber;
using webshell::testing::PageAnswer;
using webshell::testing::TestApp;

// The key the fake grabber reports for Ctrl+Shift+K: code 45 with the control and shift bits. The
// tests press and release this value themselves, so it has to match what the facility resolves
// both "CommandOrControl+Shift+K" and "Ctrl+Shift+K" to.
constexpr PhysicalKey kCtrlShiftK{45, kControl | kShift};

// The `handler` argument the commands expect: an object holding only the channel id. Shortcut
// events then come back in the main window's channel_messages, tagged with that id as `channel`.
json channel(int id) { return {{"__JOTSPARK_CHANNEL__", id}}; }

// Fixture: a started app with the shortcut facility, whose grabber factory makes a FakeKeyGrabber
// and keeps a raw pointer to it so the tests can press keys and inspect grabs.
struct ShortcutsOnFakePlatform {
  // Non-owning; the facility owns the grabber. It must be declared before `test`: members start in
  // declaration order, so a later nullptr initialiser would overwrite the pointer that the factory
  // stored while `test` was being built.
  FakeKeyGrabber* grabber = nullptr;
  // The lambda runs at once during member initialisation. Every fixture therefore begins with a
  // running app, and `this` is captured so the factory can fill `grabber`.
  TestApp test = [this] {
    webshell::AppBuilder builder;
    builder.add_facility(std::make_unique<GlobalShortcutFacility>([this]() -> webshell::Result<std::unique_ptr<KeyGrabber>> {
      auto made = std::make_unique<FakeKeyGrabber>();
      grabber = made.get();
      return std::unique_ptr<KeyGrabber>(std::move(made));
    }));
    TestApp built = webshell::testing::build_app_with_context(std::move(builder), app_context::build_app_context());
    built.start();
    return built;
  }();

  // Invokes the command from the named window and drains the fake platform so the asynchronous
  // answer arrives. A missing answer fails the test, naming the command, and a default PageAnswer
  // is returned so the caller's checks fail rather than crash.
  PageAnswer call(const std::string& command, json args, const std::string& window = "main") {
    auto answer = test.window(window).invoke(command, std::move(args));
    test.platform->drain();
    EXPECT_TRUE(answer->has_value()) << command;
    return answer->value_or(PageAnswer{});
  }
  // Returned by reference so tests can clear the record before the events they count.
  std::vector<json>& messages() { return test.window("main").channel_messages; }
};

TEST(GlobalShortcutCommands, ARegisteredShortcutSendsPressedAndReleasedThroughItsChannel) {
  ShortcutsOnFakePlatform shortcuts;
  const PageAnswer registered =
      shortcuts.call("global_shortcut|register", {{"shortcuts", {"CommandOrControl+Shift+K"}}, {"handler", channel(4)}});
  ASSERT_TRUE(registered.ok) << registered.error;
  // A successful register answers with null, not with a value.
  EXPECT_EQ(registered.value, json(nullptr));
  EXPECT_EQ(shortcuts.call("global_shortcut|is_registered", {{"shortcut", "CommandOrControl+Shift+K"}}).value, true);

  shortcuts.grabber->press(kCtrlShiftK);
  // A second press while the key is down is a repeat: the expected list below has only one
  // Pressed.
  shortcuts.grabber->press(kCtrlShiftK);
  shortcuts.grabber->release(kCtrlShiftK);
  // Channel messages only reach the window once the platform loop is drained.
  shortcuts.test.platform->drain();
  EXPECT_EQ(shortcuts.messages(),
            (std::vector<json>{{{"channel", 4}, {"message", {{"shortcut", "CommandOrControl+Shift+K"}, {"state", "Pressed"}}}},
                               {{"channel", 4}, {"message", {{"shortcut", "CommandOrControl+Shift+K"}, {"state", "Released"}}}}}));

  ASSERT_TRUE(shortcuts.call("global_shortcut|unregister", {{"shortcuts", {"CommandOrControl+Shift+K"}}}).ok);
  EXPECT_EQ(shortcuts.call("global_shortcut|is_registered", {{"shortcut", "CommandOrControl+Shift+K"}}).value, false);
  // Unregistering drops the grab itself, not only the registry entry.
  EXPECT_TRUE(shortcuts.grabber->grabbed.empty());
}

// The page answers a press by focusing the capture window: the window manager sees the press's
// own time, not a later one. A release is no new input.
TEST(GlobalShortcutCommands, AFocusInAnswerToAPressCarriesThePresssTime) {
  ShortcutsOnFakePlatform shortcuts;
  ASSERT_TRUE(shortcuts.call("global_shortcut|register", {{"shortcuts", {"Ctrl+Shift+K"}}, {"handler", channel(1)}}).ok);
  // The press carries time 70001 and the release 70090; only the press's time may reach the focus
  // request.
  shortcuts.grabber->press(kCtrlShiftK, 70001);
  shortcuts.grabber->release(kCtrlShiftK, 70090);
  ASSERT_TRUE(shortcuts.call("window|set_focus", {{"label", "main"}}).ok);
  EXPECT_EQ(shortcuts.test.window("main").focus_times, (std::vector<std::optional<uint32_t>>{70001}));
}

TEST(GlobalShortcutCommands, ARegistrationOutlivesThePageThatMadeIt) {
  ShortcutsOnFakePlatform shortcuts;
  ASSERT_TRUE(shortcuts.call("global_shortcut|register", {{"shortcuts", {"Ctrl+Shift+K"}}, {"handler", channel(1)}}).ok);
  // Loading a new page in the main window leaves the registration in place.
  shortcuts.test.window("main").navigate("app://localhost/");
  EXPECT_EQ(shortcuts.call("global_shortcut|is_registered", {{"shortcut", "Ctrl+Shift+K"}}).value, true);
  // The new page replaces it, as the settings view does after a reload.
  ASSERT_TRUE(shortcuts.call("global_shortcut|unregister", {{"shortcuts", {"Ctrl+Shift+K"}}}).ok);
  ASSERT_TRUE(shortcuts.call("global_shortcut|register", {{"shortcuts", {"Ctrl+Shift+K"}}, {"handler", channel(1)}}).ok);
  // Cleared so that only the press after re-registering counts; exactly one message shows that a
  // single handler answers.
  shortcuts.messages().clear();
  shortcuts.grabber->press(kCtrlShiftK);
  shortcuts.test.platform->drain();
  EXPECT_EQ(shortcuts.messages().size(), 1u);
}

TEST(GlobalShortcutCommands, RegisterAllAndUnregisterAllTakeEveryShortcutAtOnce) {
  ShortcutsOnFakePlatform shortcuts;
  ASSERT_TRUE(shortcuts.call("global_shortcut|register_all", {{"shortcuts", {"Ctrl+K", "Ctrl+L"}}, {"handler", channel(2)}}).ok);
  // One call grabs both combinations.
  EXPECT_EQ(shortcuts.grabber->grabbed.size(), 2u);
  ASSERT_TRUE(shortcuts.call("global_shortcut|unregister_all", json::object()).ok);
  EXPECT_TRUE(shortcuts.grabber->grabbed.empty());
  EXPECT_EQ(shortcuts.call("global_shortcut|is_registered", {{"shortcut", "Ctrl+L"}}).value, false);
}

// Argument-shape errors begin with "invalid args:", while parse errors quote the shortcut and the
// offending part.
TEST(GlobalShortcutCommands, BadArgumentsAndBadStringsFailSayingWhy) {
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {"global_shortcut|is_registered", json::object(), "invalid args: `shortcut` must be a text"},
           {"global_shortcut|is_registered", {{"shortcut", "Ctrl+IntlBackslash"}},
            "Unknown key \"IntlBackslash\" in shortcut \"Ctrl+IntlBackslash\""},
           {"global_shortcut|register", {{"shortcuts", "Ctrl+K"}, {"handler", channel(1)}},
            "invalid args: `shortcuts` must be a list of texts"},
           {"global_shortcut|register", {{"shortcuts", {"Ctrl+K"}}}, "invalid args: `handler` must be a channel"},
           {"global_shortcut|register", {{"shortcuts", {"K+Shift"}}, {"handler", channel(1)}},
            "Invalid shortcut \"K+Shift\": \"Shift\" comes after the main key \"KeyK\""},
           {"global_shortcut|unregister", {{"shortcuts", {1}}}, "invalid args: `shortcuts` must be a list of texts"},
           {"global_shortcut|unregister", {{"shortcuts", {"Ctrl+Shift"}}}, "Invalid shortcut \"Ctrl+Shift\": no main key"},
       }) {
    // A fresh fixture for each case, so every error is seen on an empty registry and none may
    // leave a grab behind.
    ShortcutsOnFakePlatform shortcuts;
    const PageAnswer answer = shortcuts.call(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args;
    EXPECT_EQ(answer.error, c.error) << c.command << " " << c.args;
    EXPECT_TRUE(shortcuts.grabber->grabbed.empty());
  }
}

// The quick-capture window may ask whether a shortcut is registered, but the ACL refuses it
// unregister_all.
TEST(GlobalShortcutCommands, OnlyTheMainWindowMayRegisterOrUnregisterEverything) {
  ShortcutsOnFakePlatform shortcuts;
  ASSERT_TRUE(shortcuts.test.app->create_window(webshell::testing::window_settings("quick-capture", "/quick-capture")).ok());
  const PageAnswer refused = shortcuts.call("global_shortcut|unregister_all", json::object(), "quick-capture");
  EXPECT_EQ(refused.error, "Command global_shortcut|unregister_all not allowed by ACL");
  EXPECT_TRUE(shortcuts.call("global_shortcut|is_registered", {{"shortcut", "Ctrl+K"}}, "quick-capture").ok);
}

// When the grabber factory fails, adding the facility fails, yet its commands still answer with
// the factory's message.
TEST(GlobalShortcutCommands, WithoutADisplayEveryCallSaysWhy) {
  TestApp test = webshell::testing::build_app_with_context(webshell::AppBuilder{}, app_context::build_app_context());
  test.start();
  // Added once the loop runs, as the set-up hook does.
  auto added = test.app->add_facility(std::make_unique<GlobalShortcutFacility>(
      []() -> webshell::Result<std::unique_ptr<KeyGrabber>> { return webshell::make_error("System-wide shortcuts need an X11 display"); }));
  EXPECT_FALSE(added.ok());
  // The command is still routed even though the facility was refused.
  auto answer = test.window("main").invoke("global_shortcut|is_registered", {{"shortcut", "Ctrl+K"}});
  test.platform->drain();
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->error, "System-wide shortcuts need an X11 display");
}

}  // namespace
}  // namespace global_shortcut
