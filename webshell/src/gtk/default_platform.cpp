// AppBuilder::build on the program's own backend.

#include <app_context/asset_table.hpp>
#include <webshell/app_builder.hpp>

#include "gtk/gtk_platform.hpp"

namespace webshell {

Result<App> AppBuilder::build(app_context::AppContext context) {
  const app_context::AssetTable* assets = context.assets;
  auto platform = gtk::make_gtk_platform(
      {context.config.appIdentifier,
       [assets](std::string_view uri) { return app_context::serve_page(*assets, uri); }});
  if (!platform) {
    return make_error(platform.error());
  }
  return build(std::move(context), std::move(platform).value());
}

}  // namespace webshell
