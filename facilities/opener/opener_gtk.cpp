// Opening a URL with the default application registered for its scheme (x-scheme-handler/*).
#include <gio/gio.h>

#include <memory>
#include <utility>

#include "opener.hpp"

namespace opener {
namespace {

using Done = std::function<void(webshell::Result<void>)>;

// Takes back ownership of the Done allocated in system_url_launcher(), so it is deleted on every
// path after being called once.
void on_launched(GObject*, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    (*done)({});
    return;
  }
  // Falls back to a fixed message when the failure came without a GError.
  std::string message = error ? error->message : "the URL could not be opened";
  g_clear_error(&error);
  (*done)(webshell::make_error(std::move(message)));
}

}  // namespace

UrlLauncher system_url_launcher() {
  return [](const std::string& url, Done done) {
    // The callback moves to the heap because GIO carries only a pointer through to on_launched.
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, on_launched, new Done(std::move(done)));
  };
}

}  // namespace opener
