/*
 * Exercises ShortcutRegistry against a FakeKeyGrabber: shortcuts are registered as strings,
 * presses and releases are driven through the fake, and the handler's recorded events and the
 * fake's grabbed set are compared. Each test builds its own Registry fixture, so no grab or
 * handler carries over. Shortcuts are matched by combination, not by spelling, so "Ctrl+L",
 * "Control+L" and "control+l" are one key. Registration is all-or-nothing: a refused list leaves
 * nothing grabbed or registered, and an unparsable unregister list releases nothing.
 */
#include "shortcut_registry.hpp"

#include <gtest/gtest.h>

#include "fake_key_grabber.hpp"

namespace global_shortcut {
namespace {

using testing::FakeKeyGrabber;

// Fake key values the tests press directly; each must equal what the registry resolves the
// matching string to.
constexpr PhysicalKey kCtrlShiftK{45, kControl | kShift};
constexpr PhysicalKey kCtrlL{46, kControl};

// The grabber is declared first, so it is built before the registry and destroyed after it. The
// registry releases its keys when it ends, so the grabber has to outlive it.
struct Registry {
  FakeKeyGrabber grabber;
  ShortcutRegistry registry{grabber};
  std::vector<std::string> events;  // "<shortcut> <state>"

  // `who` prefixes each event, so the events of two handlers can be told apart.
  ShortcutHandler recorder(std::string who = {}) {
    return [this, who](const std::string& shortcut, ShortcutState state) {
      events.push_back(who + shortcut + " " + std::string(state_name(state)));
    };
  }
};

TEST(ShortcutRegistry, OnePressGivesOnePressedAndOneReleasedHoweverLongItIsHeld) {
  Registry r;
  ASSERT_TRUE(r.registry.register_shortcuts({"CommandOrControl+Shift+K"}, r.recorder()).ok());
  EXPECT_EQ(r.grabber.grabbed, std::set<PhysicalKey>{kCtrlShiftK});
  r.grabber.press(kCtrlShiftK);
  r.grabber.press(kCtrlShiftK);  // auto-repeat
  r.grabber.press(kCtrlShiftK);
  // The modifiers may come up first: the release of the key still ends the press.
  r.grabber.release({45, 0});
  // A second release with nothing pressed adds no event.
  r.grabber.release({45, 0});
  EXPECT_EQ(r.events, (std::vector<std::string>{"CommandOrControl+Shift+K Pressed", "CommandOrControl+Shift+K Released"}));
}

TEST(ShortcutRegistry, OnlyTheExactModifiersPressTheShortcut) {
  Registry r;
  ASSERT_TRUE(r.registry.register_shortcuts({"Ctrl+Shift+K"}, r.recorder()).ok());
  // Too few modifiers, an extra Alt and a different key with the right modifiers all fire nothing.
  // The release after them has no press to end.
  r.grabber.press({45, kControl});
  r.grabber.press({45, kControl | kShift | kAlt});
  r.grabber.press({46, kControl | kShift});
  r.grabber.release({45, 0});
  EXPECT_TRUE(r.events.empty());
}

TEST(ShortcutRegistry, AsksByCombinationWhateverTheSpelling) {
  Registry r;
  ASSERT_TRUE(r.registry.register_shortcuts({"CommandOrControl+Shift+K"}, r.recorder()).ok());
  // Lower case, reordered modifiers and the "KeyK" code name all resolve to the registered
  // combination.
  EXPECT_TRUE(r.registry.is_registered("shift+ctrl+keyk").value());
  EXPECT_FALSE(r.registry.is_registered("Ctrl+K").value());
  EXPECT_FALSE(r.registry.is_registered("Super+Shift+K").value());
  auto invalid = r.registry.is_registered("Ctrl+IntlBackslash");
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error(), "Unknown key \"IntlBackslash\" in shortcut \"Ctrl+IntlBackslash\"");
}

TEST(ShortcutRegistry, ARefusedRegistrationLeavesNothingGrabbedOrRegistered) {
  struct Case {
    std::string name;
    std::vector<std::string> shortcuts;
    std::string error;
  };
  // In each case Ctrl+L would succeed on its own; the later failure must also undo its grab.
  for (const auto& c : std::vector<Case>{
           {"a later string does not parse", {"Ctrl+L", "Ctrl+IntlBackslash"},
            "Unknown key \"IntlBackslash\" in shortcut \"Ctrl+IntlBackslash\""},
           {"a later key is held by another program", {"Ctrl+L", "Ctrl+Shift+M"},
            "The shortcut \"Ctrl+Shift+M\" cannot be registered: another program holds it"},
           {"a later key is missing from the keyboard", {"Ctrl+L", "Ctrl+F24"},
            "The shortcut \"Ctrl+F24\" cannot be registered: the keyboard has no key \"F24\""},
           {"the list names one combination twice", {"Ctrl+L", "Control+L"},
            "The shortcut \"Control+L\" is already registered"},
       }) {
    Registry r;
    // The "held by another program" case relies on this entry; it is harmless to the other cases.
    r.grabber.held_by_others.insert({58, kControl | kShift});
    auto registered = r.registry.register_shortcuts(c.shortcuts, r.recorder());
    ASSERT_FALSE(registered.ok()) << c.name;
    EXPECT_EQ(registered.error(), c.error) << c.name;
    EXPECT_TRUE(r.grabber.grabbed.empty()) << c.name;
    EXPECT_FALSE(r.registry.is_registered("Ctrl+L").value()) << c.name;
  }
}

TEST(ShortcutRegistry, RegisteringAHeldCombinationAgainFailsAndKeepsTheFirstHandler) {
  Registry r;
  ASSERT_TRUE(r.registry.register_shortcuts({"Ctrl+L"}, r.recorder("first: ")).ok());
  // The duplicate is found by combination despite the different spelling. The first handler and
  // the single grab stay untouched.
  auto again = r.registry.register_shortcuts({"control+l"}, r.recorder("second: "));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "The shortcut \"control+l\" is already registered");
  r.grabber.press(kCtrlL);
  EXPECT_EQ(r.events, std::vector<std::string>{"first: Ctrl+L Pressed"});
  EXPECT_EQ(r.grabber.grabbed, std::set<PhysicalKey>{kCtrlL});
}

TEST(ShortcutRegistry, UnregisterReleasesTheKeyAndStopsItsEvents) {
  Registry r;
  ASSERT_TRUE(r.registry.register_shortcuts({"Ctrl+Shift+K", "Ctrl+L"}, r.recorder()).ok());
  // Ctrl+M parses but was never registered; it is skipped without an error.
  ASSERT_TRUE(r.registry.unregister_shortcuts({"ctrl+shift+k", "Ctrl+M"}).ok());  // Ctrl+M was never registered
  EXPECT_EQ(r.grabber.grabbed, std::set<PhysicalKey>{kCtrlL});
  EXPECT_FALSE(r.registry.is_registered("Ctrl+Shift+K").value());
  r.grabber.press(kCtrlShiftK);
  EXPECT_TRUE(r.events.empty());
  // Once released the combination can be registered again.
  ASSERT_TRUE(r.registry.register_shortcuts({"Ctrl+Shift+K"}, r.recorder()).ok());
}

TEST(ShortcutRegistry, UnregisterWithAStringThatDoesNotParseReleasesNothing) {
  Registry r;
  ASSERT_TRUE(r.registry.register_shortcuts({"Ctrl+L"}, r.recorder()).ok());
  // The whole list is parsed before any key is released, so Ctrl+L stays registered.
  auto refused = r.registry.unregister_shortcuts({"Ctrl+L", "Ctrl+Shift"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Invalid shortcut \"Ctrl+Shift\": no main key");
  EXPECT_TRUE(r.registry.is_registered("Ctrl+L").value());
}

TEST(ShortcutRegistry, UnregisterAllAndTheRegistryEndingReleaseEveryKey) {
  Registry r;
  ASSERT_TRUE(r.registry.register_shortcuts({"Ctrl+Shift+K", "Ctrl+L"}, r.recorder()).ok());
  r.registry.unregister_all();
  EXPECT_TRUE(r.grabber.grabbed.empty());
  EXPECT_FALSE(r.registry.is_registered("Ctrl+L").value());

  // A separate grabber in the outer scope outlives the registry, so its grabbed set can be checked
  // after the registry ends.
  FakeKeyGrabber grabber;
  {
    ShortcutRegistry registry(grabber);
    ASSERT_TRUE(registry.register_shortcuts({"Ctrl+L"}, [](auto&&...) {}).ok());
  }
  EXPECT_TRUE(grabber.grabbed.empty());
}

TEST(ShortcutRegistry, AHandlerMayUnregisterItsOwnShortcutWhileItRuns) {
  Registry r;
  ASSERT_TRUE(r.registry
                  .register_shortcuts({"Ctrl+L"},
                                      [&](const std::string& shortcut, ShortcutState state) {
                                        r.events.push_back(shortcut + " " + std::string(state_name(state)));
                                        // The registry must tolerate its handler removing the
                                        // entry during dispatch. The release that follows finds
                                        // nothing and adds no event.
                                        ASSERT_TRUE(r.registry.unregister_shortcuts({shortcut}).ok());
                                      })
                  .ok());
  r.grabber.press(kCtrlL);
  r.grabber.release(kCtrlL);
  EXPECT_EQ(r.events, std::vector<std::string>{"Ctrl+L Pressed"});
  EXPECT_TRUE(r.grabber.grabbed.empty());
}

}  // namespace
}  // namespace global_shortcut
