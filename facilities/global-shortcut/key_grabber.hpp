#pragma once
// The seam between the shortcut registry and the display: grabbing one accelerator's key for the
// whole screen, and the key events of grabbed keys. The X11 grabber implements it for the program;
// tests use a fake.

#include <cstdint>
#include <functional>

#include <webshell/result.hpp>

#include "accelerator.hpp"

namespace global_shortcut {

// A key as the display reports it: its key code and the modifier bits (Modifier) held with it,
// lock keys (Caps Lock, Num Lock) left out.
struct PhysicalKey {
  unsigned keycode = 0;
  unsigned modifiers = 0;

  auto operator<=>(const PhysicalKey&) const = default;
};

class KeyGrabber {
 public:
  using KeyListener = std::function<void(PhysicalKey key, bool pressed)>;

  virtual ~KeyGrabber() = default;

  // Grabs the accelerator's key with its modifiers, whatever lock keys are on. Fails, with nothing
  // left grabbed, when the keyboard has no such key or another program holds the combination.
  virtual webshell::Result<PhysicalKey> grab(const Accelerator& accelerator) = 0;
  virtual void ungrab(PhysicalKey key) = 0;

  // Where presses and releases of keys go while something is grabbed (set once, on the main thread).
  virtual void set_key_listener(KeyListener listener) = 0;

  // While the listener runs: the display's time of the key event it was given.
  virtual uint32_t event_time() const = 0;
};

}  // namespace global_shortcut
