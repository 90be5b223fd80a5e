// The X11 grabber and the registry on a real X server of the test's own (keys are grabbed
// server-wide, so no other test may share it). Keys are pressed through XTest from a second
// connection, which also plays the other program that holds keys.
// GoogleTest comes first: X11's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "webshell_testing/main_loop.hpp"
#include "shortcut_registry.hpp"
#include "x11_key_grabber.hpp"

namespace global_shortcut {
namespace {

// Another X client: presses keys through XTest and grabs keys of its own.
class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)) {}
  ~OtherClient() { XCloseDisplay(display_); }

  KeyCode keycode(const char* keysym) { return XKeysymToKeycode(display_, XStringToKeysym(keysym)); }

  void key(KeyCode code, bool down) {
    XTestFakeKeyEvent(display_, code, down ? True : False, 0);
    XFlush(display_);
  }
  void tap(const char* keysym) {
    key(keycode(keysym), true);
    key(keycode(keysym), false);
  }
  // Presses the keys in order and releases them in reverse.
  void chord(const std::vector<const char*>& keysyms) {
    for (const char* name : keysyms) key(keycode(name), true);
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) key(keycode(*it), false);
  }

  // Whether this client gets the passive grab of `code` with `modifiers` on the root window.
  bool grab(KeyCode code, unsigned modifiers) {
    failed_ = false;
    XErrorHandler previous = XSetErrorHandler(&OtherClient::on_error);
    XGrabKey(display_, code, modifiers, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    XSetErrorHandler(previous);
    return !failed_;
  }
  // Whether it gets the combination in every lock state.
  bool grab_every_lock_state(KeyCode code, unsigned modifiers) {
    bool all = true;
    for (unsigned locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
      all = grab(code, modifiers | locks) && all;
    }
    return all;
  }

 private:
  static int on_error(Display*, XErrorEvent*) {
    failed_ = true;
    return 0;
  }
  static inline bool failed_ = false;
  Display* display_;
};

struct Shortcuts {
  std::unique_ptr<KeyGrabber> grabber = make_x11_key_grabber().value();
  ShortcutRegistry registry{*grabber};
  std::vector<std::string> events;
  std::vector<uint32_t> times;  // the X server's time of each event

  webshell::Result<void> add(const std::string& shortcut) {
    return registry.register_shortcuts({shortcut}, [this](const std::string& name, ShortcutState state) {
      events.push_back(name + " " + std::string(state_name(state)));
      times.push_back(grabber->event_time());
    });
  }
  bool wait_for_events(size_t count) {
    return webshell::testing::run_main_loop_until([&] { return events.size() >= count; });
  }
};

TEST(X11Grab, APressGivesPressedThenReleasedAndHoldingAddsNoPress) {
  Shortcuts shortcuts;
  OtherClient keyboard;
  ASSERT_TRUE(shortcuts.add("CommandOrControl+Shift+K").ok());
  const KeyCode k = keyboard.keycode("k");
  keyboard.key(keyboard.keycode("Control_L"), true);
  keyboard.key(keyboard.keycode("Shift_L"), true);
  keyboard.key(k, true);
  ASSERT_TRUE(shortcuts.wait_for_events(1));
  // A second press of a key that is down is the server's auto-repeat; then hold past the repeat delay.
  keyboard.key(k, true);
  const auto held_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  webshell::testing::run_main_loop_until([&] { return std::chrono::steady_clock::now() > held_until; });
  // The modifiers come up first, then the key.
  keyboard.key(keyboard.keycode("Shift_L"), false);
  keyboard.key(keyboard.keycode("Control_L"), false);
  keyboard.key(k, false);
  ASSERT_TRUE(shortcuts.wait_for_events(2));
  // A later, unrelated combination flushes anything still on its way.
  ASSERT_TRUE(shortcuts.add("Alt+F5").ok());
  keyboard.chord({"Alt_L", "F5"});
  ASSERT_TRUE(shortcuts.wait_for_events(4));
  EXPECT_EQ(shortcuts.events, (std::vector<std::string>{"CommandOrControl+Shift+K Pressed", "CommandOrControl+Shift+K Released",
                                                         "Alt+F5 Pressed", "Alt+F5 Released"}));
  // Each event comes with the server's own time of it: the release after the held key's press.
  ASSERT_EQ(shortcuts.times.size(), 4u);
  EXPECT_NE(shortcuts.times[0], 0u);
  EXPECT_GE(shortcuts.times[1] - shortcuts.times[0], 1000u) << "held for 1.2 s";
  EXPECT_GE(shortcuts.times[2], shortcuts.times[1]);
}

TEST(X11Grab, TheShortcutWorksWithCapsLockNumLockOrBothOn) {
  Shortcuts shortcuts;
  OtherClient keyboard;
  ASSERT_TRUE(shortcuts.add("Ctrl+Shift+K").ok());
  for (const auto& locks : std::vector<std::vector<const char*>>{{"Caps_Lock"}, {"Num_Lock"}, {"Caps_Lock", "Num_Lock"}}) {
    for (const char* lock : locks) keyboard.tap(lock);  // on
    shortcuts.events.clear();
    keyboard.chord({"Control_L", "Shift_L", "k"});
    EXPECT_TRUE(shortcuts.wait_for_events(2)) << locks.size() << " lock(s) on, first " << locks[0];
    for (const char* lock : locks) keyboard.tap(lock);  // off
  }
}

TEST(X11Grab, LettersAreGrabbedByTheirPlaceWhateverTheLayout) {
  // On a German keyboard the key where a US keyboard has Z types "y".
  ASSERT_EQ(std::system("setxkbmap -layout de"), 0);
  Shortcuts shortcuts;
  OtherClient keyboard;
  ASSERT_TRUE(shortcuts.add("Ctrl+Z").ok());
  keyboard.chord({"Control_L", "y"});
  EXPECT_TRUE(shortcuts.wait_for_events(2));
  EXPECT_EQ(shortcuts.events.front(), "Ctrl+Z Pressed");
  ASSERT_EQ(std::system("setxkbmap -layout us"), 0);
}

TEST(X11Grab, ACombinationAnotherProgramHoldsIsRefusedWithNothingLeftGrabbed) {
  OtherClient other;
  const KeyCode k = other.keycode("k");
  // The other program holds it only while Caps Lock is on: that is enough to refuse.
  ASSERT_TRUE(other.grab(k, ControlMask | ShiftMask | LockMask));
  Shortcuts shortcuts;
  auto refused = shortcuts.add("Ctrl+Shift+K");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "The shortcut \"Ctrl+Shift+K\" cannot be registered: another program holds it");
  EXPECT_FALSE(shortcuts.registry.is_registered("Ctrl+Shift+K").value());
  // The lock states that the refused grab had taken are free again.
  OtherClient third;
  EXPECT_TRUE(third.grab(k, ControlMask | ShiftMask));
  EXPECT_TRUE(third.grab(k, ControlMask | ShiftMask | Mod2Mask));
  EXPECT_TRUE(third.grab(k, ControlMask | ShiftMask | LockMask | Mod2Mask));
}

TEST(X11Grab, UnregisterLetsTheKeyGo) {
  Shortcuts shortcuts;
  OtherClient keyboard;
  ASSERT_TRUE(shortcuts.add("Super+M").ok());
  OtherClient other;
  EXPECT_FALSE(other.grab(keyboard.keycode("m"), Mod4Mask));  // ours while registered
  ASSERT_TRUE(shortcuts.registry.unregister_shortcuts({"Super+M"}).ok());
  EXPECT_TRUE(other.grab_every_lock_state(keyboard.keycode("m"), Mod4Mask));
}

TEST(X11Grab, AKeyTheKeyboardLacksIsRefused) {
  // The server's default keyboard has no F24.
  Shortcuts shortcuts;
  auto refused = shortcuts.add("Ctrl+F24");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "The shortcut \"Ctrl+F24\" cannot be registered: the keyboard has no key \"F24\"");
}

}  // namespace
}  // namespace global_shortcut
