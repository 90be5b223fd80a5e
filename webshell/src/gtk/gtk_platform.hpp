#pragma once
// The GTK 3 + WebKitGTK 4.1 implementation of webshell::Platform.

#include <functional>
#include <memory>
#include <string>

#include <app_context/asset_table.hpp>
#include <webshell/platform.hpp>

namespace webshell::gtk {

struct GtkPlatformOptions {
  std::string app_identifier;  // names the web-view data folder
  // Answers every request of the app-page scheme.
  std::function<app_context::PageResponse(std::string_view uri)> serve_page;
};

// Opens the display and prepares the one web context; fails when there is no display.
Result<std::unique_ptr<Platform>> make_gtk_platform(GtkPlatformOptions options);

}  // namespace webshell::gtk
