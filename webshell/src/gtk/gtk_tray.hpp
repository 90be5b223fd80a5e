#pragma once
// The tray icon on X11: a GtkStatusIcon (XEmbed), the one kind that reports left clicks and
// carries a menu.

#include <memory>

#include <webshell/platform.hpp>

namespace webshell::gtk {

Result<std::unique_ptr<TrayBackend>> make_gtk_tray(const TraySettings& settings, TrayObserver& observer);

}  // namespace webshell::gtk
