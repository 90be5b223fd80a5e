/*
 * Collects facilities and a set-up hook. On build it creates the core, then adds the core's own
 * facilities first and the caller's after them, stopping at the first failure. Finally it hands
 * the core to an App that owns it.
 */
#include <webshell/app_builder.hpp>

#include "core/app_core.hpp"
#include "core/core_facilities.hpp"

namespace webshell {

AppBuilder& AppBuilder::add_facility(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

AppBuilder& AppBuilder::set_setup_hook(SetupHook hook) {
  setup_hook_ = std::move(hook);
  return *this;
}

Result<App> AppBuilder::build(app_context::AppContext context, std::unique_ptr<Platform> platform) {
  auto core = std::make_unique<detail::AppCore>(std::move(context), std::move(platform));
  for (auto& facility : detail::core_facilities()) {
    if (auto added = core->add_facility(std::move(facility)); !added) return make_error(added.error());
  }
  for (auto& facility : facilities_) {
    if (auto added = core->add_facility(std::move(facility)); !added) return make_error(added.error());
  }
  facilities_.clear();
  // The hook is only stored here. It runs once the loop is ready, after the declared windows
  // exist.
  core->set_setup_hook(std::move(setup_hook_));
  detail::AppCore* raw = core.get();
  return App(raw, std::move(core));
}

}  // namespace webshell
