/*
 * Makes the program start at log-in by writing, removing or looking for one per-user entry file.
 * setup works out the entry's name and path once, from the app's identity and the environment, and
 * the three commands registered afterwards only read that state: enable builds the content and
 * writes the whole file, disable unlinks it, is_enabled checks that it exists. While the folder is
 * unknown, file_ stays empty; enable then reports the missing home folder, disable does nothing,
 * and is_enabled answers false.
 */
#include "autostart.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <durable_file.hpp>
#include <webshell/app.hpp>
#include <webshell/command.hpp>

#include "autostart_entry.hpp"

namespace autostart {
namespace {

namespace fs = std::filesystem;

// Puts the system's text and the number together, e.g. error 2 gives "No such file or directory
// (os error 2)".
std::string os_error(int error) { return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")"; }

webshell::Result<fs::path> home_folder() {
  // HOME counts only when it is an absolute path; unset, empty or relative, the password database
  // entry of the effective user is asked instead.
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home);
  if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir && *entry->pw_dir == '/') {
    return fs::path(entry->pw_dir);
  }
  // Reached when neither source gives an absolute path.
  return webshell::make_error("the home folder cannot be determined");
}

}  // namespace

// XDG_CONFIG_HOME is used only when absolute, e.g. "/tmp/c" gives "/tmp/c/autostart"; otherwise
// "<home>/.config/autostart".
webshell::Result<fs::path> default_entry_folder() {
#ifdef __APPLE__
  auto home = home_folder();
  if (!home) return home;
  return home.value() / "Library" / "LaunchAgents";
#else
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    return fs::path(config) / "autostart";
  }
  auto home = home_folder();
  if (!home) return home;
  return home.value() / ".config" / "autostart";
#endif
}

std::string entry_file_name(std::string_view entry_name) {
#ifdef __APPLE__
  return std::string(entry_name) + ".plist";
#else
  return std::string(entry_name) + ".desktop";
#endif
}

// The entry starts the program with no argument, so the argument list holds the path alone.
webshell::Result<std::string> entry_content(std::string_view entry_name, const std::string& program_path) {
#ifdef __APPLE__
  return launch_agent_plist(entry_name, {program_path});
#else
  return autostart_desktop_entry(entry_name, {program_path});
#endif
}

AutostartFacility::AutostartFacility(webshell::Result<std::string> program_path, std::optional<fs::path> folder)
    : program_path_(std::move(program_path)), folder_(std::move(folder)) {}

// Must run before any command: it fills entry_name_, folder_ and file_, which enable, disable and
// is_enabled read.
webshell::Result<void> AutostartFacility::setup(webshell::App& app) {
  if (!program_path_) return webshell::make_error(program_path_.error());
  // The same name is the entry's file name and its Label or Name inside.
  entry_name_ = app.identity().name;
  if (!folder_) {
    // Left for the operations to report: without a home folder nothing can be enabled.
    if (auto folder = default_entry_folder()) folder_ = folder.value();
  }
  if (folder_) {
    file_ = *folder_ / entry_file_name(entry_name_);
    // Done at set-up, before any enable of this process writes beside the entry.
    durable_file::remove_stale_temporaries(file_);
  }
  return {};
}

// None of the commands reads its JSON arguments.
void AutostartFacility::register_commands(webshell::CommandRegistry& registry) {
  registry.add("autostart|is_enabled", [this](webshell::App&, const webshell::CallContext&, nlohmann::json,
                                              webshell::Reply reply) { reply.resolve(is_enabled()); });
  // Resolves with null on success and rejects with the error text otherwise.
  const auto answer = [](webshell::Reply& reply, const webshell::Result<void>& done) {
    if (done) {
      reply.resolve(nullptr);
    } else {
      reply.reject(done.error());
    }
  };
  registry.add("autostart|enable", [this, answer](webshell::App&, const webshell::CallContext&, nlohmann::json,
                                                  webshell::Reply reply) { answer(reply, enable()); });
  registry.add("autostart|disable", [this, answer](webshell::App&, const webshell::CallContext&, nlohmann::json,
                                                   webshell::Reply reply) { answer(reply, disable()); });
}

bool AutostartFacility::is_enabled() const {
  std::error_code ignored;  // a file that cannot be examined counts as absent
  // An empty file_ means set-up found no folder, so nothing can be enabled.
  return !file_.empty() && fs::exists(file_, ignored);
}

// Every check comes before the disk is touched, so a refused path leaves the folder as it was.
webshell::Result<void> AutostartFacility::enable() const {
  if (file_.empty()) return webshell::make_error("the home folder cannot be determined");
  const std::string& path = program_path_.value();
  std::error_code error;
  // An error from exists is ignored, so a path that cannot be examined is reported as missing.
  if (!fs::exists(path, error)) return webshell::make_error("app path doesn't exist: " + path);
  if (!fs::path(path).is_absolute()) return webshell::make_error("app path is not absolute: " + path);
  auto content = entry_content(entry_name_, path);
  // The builders' messages start with "is not ..." or "cannot go into ...", so the prefix turns
  // them into a sentence about the path.
  if (!content) return webshell::make_error("app path " + content.error());

  // That one folder, not its parents.
  if (::mkdir(folder_->c_str(), 0777) != 0 && errno != EEXIST) return webshell::make_error(os_error(errno));
  // Whole or not at all: a half-written entry would still count as enabled.
  if (auto failed = durable_file::replace_file(file_, content.value())) return webshell::make_error(os_error(failed->error));
  return {};
}

// With no known entry there is nothing to remove, so this succeeds.
webshell::Result<void> AutostartFacility::disable() const {
  if (file_.empty()) return {};
  // A missing entry is not an error, so disabling twice succeeds.
  if (::unlink(file_.c_str()) != 0 && errno != ENOENT) return webshell::make_error(os_error(errno));
  return {};
}

}  // namespace autostart
