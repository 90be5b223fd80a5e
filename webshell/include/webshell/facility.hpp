#pragma once
// The seam through which a native facility plugs into the shell: its bridge names and handlers,
// the scripts it puts into every page, and its set-up and exit hooks. Nothing else changes.

#include <string>
#include <string_view>
#include <vector>

#include <webshell/command.hpp>
#include <webshell/result.hpp>

namespace webshell {

class App;

class Facility {
 public:
  virtual ~Facility() = default;

  // The facility's prefix in its bridge names ("window" in "window|show").
  virtual std::string_view name() const = 0;

  // Registers "<name>|<operation>" handlers. Called once, before setup.
  virtual void register_commands(CommandRegistry& registry) { (void)registry; }

  // JavaScript sources injected at document start into every page, after the bridge object.
  virtual std::vector<std::string> page_scripts() const { return {}; }

  // Runs on the main thread in registration order while the application is built (or at once
  // when the facility is added to a running application). An error fails the build. A facility
  // may end the process here.
  virtual Result<void> setup(App& app) { (void)app; return {}; }

  // Runs when the loop ends through the shell's exit event (not on App::exit).
  virtual void on_exit(App& app) { (void)app; }
};

}  // namespace webshell
