#pragma once
// Builds the application: facilities in the order they were added, the set-up hook, the context.

#include <functional>
#include <memory>
#include <vector>

#include <app_context/app_context.hpp>
#include <webshell/app.hpp>
#include <webshell/facility.hpp>
#include <webshell/platform.hpp>
#include <webshell/result.hpp>

namespace webshell {

class AppBuilder {
 public:
  using SetupHook = std::function<Result<void>(App&)>;

  AppBuilder& add_facility(std::unique_ptr<Facility> facility);
  AppBuilder& set_setup_hook(SetupHook hook);

  // On GTK + WebKitGTK. Opens the display, prepares the web context and the app-page scheme,
  // registers the core's commands (window, webview, event), then registers and sets up each
  // added facility in order. Any failure is returned; the caller prints it and exits 101.
  Result<App> build(app_context::AppContext context);
  // The same on a given platform (tests run the whole core on a fake one).
  Result<App> build(app_context::AppContext context, std::unique_ptr<Platform> platform);

 private:
  std::vector<std::unique_ptr<Facility>> facilities_;
  SetupHook setup_hook_;
};

}  // namespace webshell
