#pragma once
// The main keys an accelerator may name, and where each one sits on an X keyboard: letters,
// digits and punctuation by their position (so a non-US layout grabs the same physical key as the
// recorder saw), the other keys by their key symbol.

#include <string_view>

namespace global_shortcut {

struct MainKey {
  std::string_view code;      // the canonical name ("KeyA", "Backquote", "F5")
  std::string_view position;  // the XKB key name of its place ("AC01"); empty for a named key
  std::string_view keysym;    // the X key symbol's name ("F5", "XF86AudioPlay"); empty for a positioned key
};

// The key that `name` stands for (the code itself or one of its aliases, any case); null when the
// name is not recognised.
const MainKey* find_main_key(std::string_view name);

// The key with exactly this code; null when there is none.
const MainKey* main_key_by_code(std::string_view code);

}  // namespace global_shortcut
