// AppBuilder::build on the program's own backend.

#include <thread>

#include <app_context/asset_table.hpp>
#include <webshell/app_builder.hpp>

#include "gtk/gtk_platform.hpp"

namespace webshell {

Result<App> AppBuilder::build(app_context::AppContext context) {
  // One server for the life of the platform: each asset is decoded once, whatever the windows ask.
  auto server = std::make_shared<app_context::PageServer>(*context.assets);
  // The first page's requests come a second or more later, once the display is open and the web
  // process runs; decoding meanwhile takes the decoding off their way. The thread shares the
  // server and reads only the table, which is constant data.
  std::thread([server] { server->decode_ahead(); }).detach();
  auto platform = gtk::make_gtk_platform(
      {context.config.appIdentifier, [server](std::string_view uri) { return server->serve(uri); }});
  if (!platform) {
    return make_error(platform.error());
  }
  return build(std::move(context), std::move(platform).value());
}

}  // namespace webshell
