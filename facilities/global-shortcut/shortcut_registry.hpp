#pragma once
// The program's system-wide shortcuts: which accelerator strings are registered, with whose
// handler, and the press/release events of their keys. One press gives exactly one "Pressed" and
// one "Released", however long the keys are held.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <webshell/result.hpp>

#include "accelerator.hpp"
#include "key_grabber.hpp"

namespace global_shortcut {

enum class ShortcutState { Pressed, Released };

std::string_view state_name(ShortcutState state);  // "Pressed" / "Released"

// Receives the events of one registration: the accelerator string as it was registered, and the state.
using ShortcutHandler = std::function<void(const std::string& shortcut, ShortcutState state)>;

class ShortcutRegistry {
 public:
  explicit ShortcutRegistry(KeyGrabber& grabber);
  ~ShortcutRegistry();
  ShortcutRegistry(const ShortcutRegistry&) = delete;
  ShortcutRegistry& operator=(const ShortcutRegistry&) = delete;

  // Whether this program holds the accelerator (spelled in any accepted way). Fails on a string
  // that does not parse.
  webshell::Result<bool> is_registered(std::string_view shortcut) const;

  // Registers every string with `handler`, or none: a string that does not parse, one registered
  // already (here or twice in the list) or a key that cannot be grabbed fails the call, and the
  // keys grabbed for it are released.
  webshell::Result<void> register_shortcuts(const std::vector<std::string>& shortcuts, ShortcutHandler handler);

  // Releases each string's registration; strings not registered are left alone. Fails, releasing
  // nothing, when a string does not parse.
  webshell::Result<void> unregister_shortcuts(const std::vector<std::string>& shortcuts);

  void unregister_all();

 private:
  struct Registration;
  void on_key(PhysicalKey key, bool pressed);
  Registration* find(const Accelerator& accelerator) const;
  void release(Registration& registration);

  KeyGrabber& grabber_;
  std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace global_shortcut
