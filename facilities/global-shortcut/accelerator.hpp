#pragma once
// Accelerator strings ("CommandOrControl+Shift+K"): modifiers, then one main key, joined by "+".
// Names are compared without regard to case.

#include <string>
#include <string_view>

#include <webshell/result.hpp>

namespace global_shortcut {

// Modifier bits. "CommandOrControl" is Control here; "Command"/"Super" is the Super key (Mod4).
enum Modifier : unsigned {
  kShift = 1u << 0,
  kControl = 1u << 1,
  kAlt = 1u << 2,
  kSuper = 1u << 3,
};

struct Accelerator {
  unsigned modifiers = 0;  // Modifier bits
  std::string key;         // the main key's code, as in the main-key table ("KeyK", "Digit1", "ArrowUp")

  auto operator<=>(const Accelerator&) const = default;
};

// Fails with a message naming the text (and the offending name) when the string is invalid or
// holds a key name that is not recognised.
webshell::Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace global_shortcut
