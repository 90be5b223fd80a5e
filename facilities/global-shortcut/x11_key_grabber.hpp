#pragma once
// The key grabber of the program: passive key grabs on the X root window of GDK's default display.

#include <memory>

#include <webshell/result.hpp>

#include "key_grabber.hpp"

namespace global_shortcut {

// Fails when GDK's default display is not an X11 display.
webshell::Result<std::unique_ptr<KeyGrabber>> make_x11_key_grabber();

}  // namespace global_shortcut
