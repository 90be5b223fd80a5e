#pragma once
// A GTK window hosting one WebKit web view with its own content manager, so that the bridge
// always knows which view sent a message.

#include <memory>

#include <webkit2/webkit2.h>

#include <webshell/platform.hpp>

namespace webshell::gtk {

std::unique_ptr<WindowBackend> make_gtk_window(WebKitWebContext* context, const WindowSpec& spec,
                                               WindowObserver& observer);

}  // namespace webshell::gtk
