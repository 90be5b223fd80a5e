#pragma once
// Tests that drive GTK's main loop themselves (no App): run it until something holds.

#include <chrono>
#include <functional>

#include <glib.h>

namespace webshell::testing {

// Iterates the default main context until `done` holds; false once `ceiling` has passed.
inline bool run_main_loop_until(const std::function<bool()>& done,
                                std::chrono::seconds ceiling = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + ceiling;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

}  // namespace webshell::testing
