#pragma once
// A display for the registry: what is grabbed, which keys another program holds, and key events
// played by the test.

#include <map>
#include <set>
#include <string>

#include "key_grabber.hpp"
#include "main_keys.hpp"

namespace global_shortcut::testing {

class FakeKeyGrabber final : public KeyGrabber {
 public:
  // Key codes: the code's position in this map; keys left out are missing from the keyboard.
  std::map<std::string, unsigned> keycodes = {{"KeyK", 45}, {"KeyL", 46}, {"KeyM", 58}, {"F5", 71}};
  std::set<PhysicalKey> held_by_others;
  std::set<PhysicalKey> grabbed;

  webshell::Result<PhysicalKey> grab(const Accelerator& accelerator) override {
    auto code = keycodes.find(accelerator.key);
    if (code == keycodes.end()) return webshell::make_error("the keyboard has no key \"" + accelerator.key + "\"");
    const PhysicalKey key{code->second, accelerator.modifiers};
    if (held_by_others.contains(key)) return webshell::make_error("another program holds it");
    grabbed.insert(key);
    return key;
  }
  void ungrab(PhysicalKey key) override { grabbed.erase(key); }
  void set_key_listener(KeyListener listener) override { listener_ = std::move(listener); }
  uint32_t event_time() const override { return time_; }

  // `time`: the display's time of the event.
  void press(PhysicalKey key, uint32_t time = 1) { deliver(key, true, time); }
  void release(PhysicalKey key, uint32_t time = 1) { deliver(key, false, time); }

 private:
  void deliver(PhysicalKey key, bool pressed, uint32_t time) {
    time_ = time;
    listener_(key, pressed);
  }

  KeyListener listener_;
  uint32_t time_ = 0;
};

}  // namespace global_shortcut::testing
