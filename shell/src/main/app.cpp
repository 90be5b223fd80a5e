#include "app.hpp"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <webshell/app_builder.hpp>

#include "clipboard.hpp"
#include "entry.hpp"
#include "global_shortcut.hpp"
#include "handlers.hpp"
#include "notification.hpp"
#include "opener.hpp"
#include "single_instance.hpp"
#include "url_scheme.hpp"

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
void add_facilities(webshell::AppBuilder& builder, const std::vector<std::string>& arguments) {
  auto url_scheme = std::make_unique<url_scheme::UrlSchemeFacility>(arguments);
  // A second launch's links reach the pages as DeepLinkOpened before on_second_launch reports it.
  auto forward_links = url_scheme->second_launch_observer();
  builder.add_facility(std::make_unique<single_instance::SingleInstanceFacility>(
      arguments, [forward_links](webshell::App& app, const std::vector<std::string>& received,
                                 const std::string& working_directory) {
        forward_links(app, received);
        on_second_launch(app, received, working_directory);
      }));
  builder.add_facility(std::move(url_scheme));
  builder.add_facility(std::make_unique<opener::OpenerFacility>());
  builder.add_facility(std::make_unique<clipboard::ClipboardFacility>());
  builder.add_facility(std::make_unique<clipboard::ClipboardManagerFacility>());
  builder.add_facility(std::make_unique<notification::NotificationFacility>(notification::make_libnotify_notifier));
}

webshell::Result<int> start_application(const std::vector<std::string>& arguments,
                                        app_context::AppContext context) {
  webshell::AppBuilder builder;
  add_facilities(builder, arguments);
  // The set-up hook; the tray and the main window's handler join it.
  builder.set_setup_hook([](webshell::App& app) -> webshell::Result<void> {
    // With no shortcuts of its own: the pages register theirs. Without a display for it, its calls
    // answer why, so its set-up result is not the hook's.
    (void)app.add_facility(std::make_unique<global_shortcut::GlobalShortcutFacility>());
    return {};
  });
  auto app = builder.build(std::move(context));
  if (!app) return webshell::make_error(app.error());
  // The run-event callback that refuses exit requests is handed over with the shell's handlers.
  return app->run({});
}

}  // namespace

void main(int argc, char** argv) {
  // The program reads no option of its own; the arguments are what a second copy hands over and
  // where a link of the program's scheme arrives.
  std::vector<std::string> arguments(argv, argv + argc);
  const EntrySteps steps{
      .build_context = app_context::build_app_context,
      .run_thread = run_on_joined_thread,
      .start_application =
          [&arguments](app_context::AppContext context) { return start_application(arguments, std::move(context)); },
  };
  std::exit(run_entry(steps, std::cerr));
}

}  // namespace app
