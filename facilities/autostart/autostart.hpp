#pragma once
// The start-at-login facility: enable, disable and ask, through the per-user entry that starts the
// program at log-in. On macOS that is the launch agent "<name>.plist" in ~/Library/LaunchAgents;
// elsewhere the XDG autostart entry "<name>.desktop" in $XDG_CONFIG_HOME/autostart.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <webshell/facility.hpp>
#include <webshell/result.hpp>

namespace autostart {

// The folder that holds the entry on this system, from the environment (HOME, XDG_CONFIG_HOME).
webshell::Result<std::filesystem::path> default_entry_folder();

// "<name>.plist" on macOS, "<name>.desktop" elsewhere.
std::string entry_file_name(std::string_view entry_name);

// The entry's content for this system, starting `program_path` with no further argument.
webshell::Result<std::string> entry_content(std::string_view entry_name, const std::string& program_path);

class AutostartFacility final : public webshell::Facility {
 public:
  // `program_path`: the running executable's canonical path, taken at start. `folder`: where the
  // entry goes; none: default_entry_folder() at set-up.
  explicit AutostartFacility(webshell::Result<std::string> program_path,
                             std::optional<std::filesystem::path> folder = std::nullopt);

  std::string_view name() const override { return "autostart"; }
  void register_commands(webshell::CommandRegistry& registry) override;
  // Fails (and with it the build of the application) when the program path is unknown.
  webshell::Result<void> setup(webshell::App& app) override;

 private:
  webshell::Result<void> enable() const;
  webshell::Result<void> disable() const;
  bool is_enabled() const;

  webshell::Result<std::string> program_path_;
  std::optional<std::filesystem::path> folder_;
  std::string entry_name_;
  std::filesystem::path file_;
};

}  // namespace autostart
