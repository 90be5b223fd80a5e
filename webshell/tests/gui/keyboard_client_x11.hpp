#pragma once
// The test's own connection to the display: another X client beside the application. It grabs
// a key on the root window as a system-wide shortcut does (whoever holds a grab on the root, the
// application's windows see the same focus events), presses and releases it through XTest and
// reads the key events its grab brings; and it can take the keyboard on a window of its own, as
// another program's menu does.

#include <memory>
#include <string>

namespace webshell::gui_test {

class KeyboardClient {
 public:
  KeyboardClient();
  ~KeyboardClient();
  KeyboardClient(const KeyboardClient&) = delete;
  KeyboardClient& operator=(const KeyboardClient&) = delete;

  // A passive grab of the key (no modifiers) on the root window; false when it is refused.
  bool grab_key_on_root(const std::string& keysym);
  void press_grabbed_key();
  void release_grabbed_key();
  // Whether the grab has brought the key's press / its release; reads what has come so far.
  bool grabbed_key_pressed();
  bool grabbed_key_released();

  // An active keyboard grab on a window of this client's own, which no window manager handles;
  // false when it is refused.
  bool grab_keyboard_on_own_window();

 private:
  void read_events();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace webshell::gui_test
