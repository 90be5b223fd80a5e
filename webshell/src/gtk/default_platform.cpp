// AppBuilder::build on the program's own backend.

#include <app_context/asset_table.hpp>
#include <webshell/app_builder.hpp>

#include "gtk/gtk_platform.hpp"

namespace webshell {

Result<App> AppBuilder::build(app_context::AppContext context) {
  // One server for the life of the platform: each asset is decoded once, whatever the windows ask.
  auto server = std::make_shared<app_context::PageServer>(*context.assets);
  auto platform = gtk::make_gtk_platform(
      {context.config.appIdentifier, [server](std::string_view uri) { return server->serve(uri); }});
  if (!platform) {
    return make_error(platform.error());
  }
  return build(std::move(context), std::move(platform).value());
}

}  // namespace webshell
