#include "app.hpp"

#include <cstdlib>
#include <iostream>
#include <utility>

#include <webshell/app_builder.hpp>

#include "entry.hpp"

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
void add_facilities(webshell::AppBuilder& builder) { (void)builder; }

webshell::Result<int> start_application(app_context::AppContext context) {
  webshell::AppBuilder builder;
  add_facilities(builder);
  // The set-up hook joins with the tray and the main window's handler.
  auto app = builder.build(std::move(context));
  if (!app) return webshell::make_error(app.error());
  // The run-event callback that refuses exit requests is handed over with the shell's handlers.
  return app->run({});
}

}  // namespace

void main() {
  const EntrySteps steps{
      .build_context = app_context::build_app_context,
      .run_thread = run_on_joined_thread,
      .start_application = start_application,
  };
  std::exit(run_entry(steps, std::cerr));
}

}  // namespace app
