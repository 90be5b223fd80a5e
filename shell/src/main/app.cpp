#include "app.hpp"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <webshell/app_builder.hpp>

#include "argument_secrets.hpp"
#include "autostart.hpp"
#include "clipboard.hpp"
#include "entry.hpp"
#include "handlers.hpp"
#include "http.hpp"
#include "notification.hpp"
#include "opener.hpp"
#include "process.hpp"
#include "setup.hpp"
#include "single_instance.hpp"
#include "updater.hpp"
#include "url_scheme.hpp"
#include "window_state.hpp"

namespace app {
namespace {

// The facilities, added in this order (the second-launch check must come first, so that a second
// copy ends before anything else has been set up):
//   1. second-launch facility     (callback on_second_launch)
//   2. URL-scheme facility
//   3. process-control facility
//   4. start-at-login facility    (per-user launch agent, no extra arguments)
//   5. URL-opening facility
//   6. HTTP request facility
//   7. clipboard-reading facility
//   8. clipboard-management facility
//   9. update facility
//  10. system-notification facility
//  11. window-geometry facility   (all six aspects, nothing denied, "quick-capture" not restored at
//                                  creation, default file name)
// The system-wide shortcut facility is not among them: it is added once the loop is ready.
// Each facility joins the list, at its place, when it exists.
// The second-launch facility comes first and is made before the application, so that a second
// copy hands over and ends before the display is opened or the web context built.
std::unique_ptr<single_instance::SingleInstanceFacility> second_launch_facility(
    const std::vector<std::string>& arguments, url_scheme::SecondLaunchObserver forward_links) {
  return std::make_unique<single_instance::SingleInstanceFacility>(
      arguments, [forward_links](webshell::App& app, const std::vector<std::string>& received,
                                 const std::string& working_directory) {
        forward_links(app, received);
        on_second_launch(app, received, working_directory);
        const auto schemes = url_scheme::configured_schemes(app.config().facilitySettings);
        if (url_scheme::scheme_urls(received, schemes).empty()) {
          app.run_on_main_thread([&app] { show_main_without_tray_host(app); });
        }
      });
}

// Returns the window-state facility, which the set-up hook and the tray's "Quit" use.
window_state::WindowStateFacility& add_facilities(webshell::AppBuilder& builder,
                                                  const std::vector<std::string>& arguments,
                                                  std::unique_ptr<single_instance::SingleInstanceFacility> second_launch,
                                                  std::unique_ptr<url_scheme::UrlSchemeFacility> url_scheme) {
  const auto executable = process::canonical_executable_path();
  auto second_launch_channel = second_launch->channel();
  builder.add_facility(std::move(second_launch));
  builder.add_facility(std::move(url_scheme));
  builder.add_facility(std::make_unique<process::ProcessFacility>(executable, arguments, second_launch_channel));
  builder.add_facility(std::make_unique<autostart::AutostartFacility>(executable));
  builder.add_facility(std::make_unique<opener::OpenerFacility>());
  builder.add_facility(std::make_unique<http::HttpFacility>());
  builder.add_facility(std::make_unique<clipboard::ClipboardFacility>());
  builder.add_facility(std::make_unique<clipboard::ClipboardManagerFacility>());
  builder.add_facility(std::make_unique<updater::UpdaterFacility>(updater::program_update_environment()));
  builder.add_facility(std::make_unique<notification::NotificationFacility>(notification::make_libnotify_notifier));
  auto window_state = std::make_unique<window_state::WindowStateFacility>(window_state::Settings{
      .aspects = window_state::kAllAspects,
      .denylist = {},
      .skip_initial_restore = {"quick-capture"},
      .filename = ".window-state.json",
  });
  auto& registered = *window_state;
  builder.add_facility(std::move(window_state));
  return registered;
}

webshell::Result<int> start_application(const std::vector<std::string>& arguments,
                                        app_context::AppContext context) {
  auto url_scheme = std::make_unique<url_scheme::UrlSchemeFacility>(arguments);
  // A second launch's links reach the pages as DeepLinkOpened before on_second_launch reports it.
  auto second_launch = second_launch_facility(arguments, url_scheme->second_launch_observer());
  if (second_launch->hand_over(context.config.appIdentifier)) return 0;

  webshell::AppBuilder builder;
  auto& window_state = add_facilities(builder, arguments, std::move(second_launch), std::move(url_scheme));
  builder.set_setup_hook([&window_state](webshell::App& app) { return shell_setup(app, window_state); });
  auto app = builder.build(std::move(context));
  if (!app) return webshell::make_error(app.error());
  return app->run(on_run_event);
}

}  // namespace

void main(int argc, char** argv) {
  // The program reads no option of its own; the arguments are what a second copy hands over and
  // where a link of the program's scheme arrives.
  std::vector<std::string> arguments(argv, argv + argc);
  // A sign-in link's tokens would stay readable to every local user for the whole session.
  forget_url_secrets(argc, argv);
  const EntrySteps steps{
      .build_context = app_context::build_app_context,
      .run_thread = run_on_joined_thread,
      .start_application =
          [&arguments](app_context::AppContext context) { return start_application(arguments, std::move(context)); },
  };
  std::exit(run_entry(steps, std::cerr));
}

}  // namespace app
