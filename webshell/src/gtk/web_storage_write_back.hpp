#pragma once
// WebKit's network process keeps the pages' local storage and writes it to disk a while after a
// page changed it; it writes everything it holds when its connection to this process closes, and
// then ends. The program waits for that before it ends, so that nothing ending it (or its whole
// process group) right afterwards loses a change.

#include <chrono>

#include <webkit2/webkit2.h>

namespace webshell::gtk {

// Destroys every window that holds a web view, drops `context` (this call takes over the caller's
// reference) and runs the main loop until the network process has ended, at most `limit`. Must
// not be called from inside a dispatch of the main loop: WebKit's own callbacks would not run.
void write_back_web_storage(WebKitWebContext* context, std::chrono::milliseconds limit);

}  // namespace webshell::gtk
