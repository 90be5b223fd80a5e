#pragma once
// The set-up hook: the tray icon with its one-item menu, the main window's handler and the main
// window's restored geometry.

#include <webshell/app.hpp>
#include <webshell/result.hpp>

#include "window_state.hpp"

namespace app {

// Runs once when the loop is ready and "main" exists. `window_state` is the registered
// window-state facility, which outlives the application's loop.
webshell::Result<void> shell_setup(webshell::App& app, window_state::WindowStateFacility& window_state);

}  // namespace app
