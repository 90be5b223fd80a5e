#pragma once
// The process-control facility: an exit request with the page's code, and the restart after an
// update, which starts a new copy of the program and ends this one.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <webshell/facility.hpp>
#include <webshell/result.hpp>

#include "single_instance.hpp"

namespace process {

// The running executable's path, absolute and with symbolic links resolved. Taken at start: once
// an update has replaced the program, the system's own link names a deleted file.
webshell::Result<std::string> canonical_executable_path();

// The name under CFBundleExecutable in the text of a bundle's Info.plist.
webshell::Result<std::string> bundle_executable_name(std::string_view info_plist);

// What a restart starts: inside a bundle (".../Contents/MacOS/<file>") the executable that the
// bundle's Info.plist names, from the same folder; otherwise `executable` itself.
webshell::Result<std::string> restart_program(const std::string& executable);

// A restarted copy's arguments: this copy's after the program path, without the links of the
// program's own schemes (a sign-in link would be replayed).
std::vector<std::string> restart_arguments(const std::vector<std::string>& arguments,
                                           const std::vector<std::string>& schemes);

// Starts `program` with `arguments` (the program path is put first) and the current environment;
// succeeds once the new process runs the program.
using Spawner = std::function<webshell::Result<void>(const std::string& program, const std::vector<std::string>& arguments)>;
Spawner system_spawner();

class ProcessFacility final : public webshell::Facility {
 public:
  // `arguments`: this copy's own, program path first. `second_launch` is closed before a restart
  // starts the new copy (which must not hand over to this one) and opened again if it fails.
  ProcessFacility(webshell::Result<std::string> executable, std::vector<std::string> arguments,
                  std::shared_ptr<single_instance::SecondLaunchChannel> second_launch,
                  Spawner spawner = system_spawner());

  std::string_view name() const override { return "process"; }
  void register_commands(webshell::CommandRegistry& registry) override;

 private:
  void restart(webshell::App& app, webshell::Reply reply);

  webshell::Result<std::string> executable_;
  std::vector<std::string> arguments_;
  std::shared_ptr<single_instance::SecondLaunchChannel> second_launch_;
  Spawner spawner_;
};

}  // namespace process
