#pragma once
// The window-state facility: remembers each window's size, position and state by label, follows
// the windows' events, writes every record to the window-state file when asked (and when the
// application ends) and applies a window's saved record when the window is created, before its
// first map.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <webshell/app.hpp>
#include <webshell/facility.hpp>
#include <webshell/result.hpp>
#include <webshell/window.hpp>

#include "window_geometry.hpp"
#include "window_state_file.hpp"

namespace window_state {

struct Settings {
  uint32_t aspects = kAllAspects;           // for everything the facility does by itself
  std::set<std::string> denylist;           // labels the facility ignores
  std::set<std::string> skip_initial_restore;  // labels not restored when their window is created
  std::string filename = ".window-state.json";
};

class WindowStateFacility final : public webshell::Facility {
 public:
  explicit WindowStateFacility(Settings settings);

  std::string_view name() const override { return "window_state"; }
  void register_commands(webshell::CommandRegistry& registry) override;
  // Reads the file and starts following the windows created from now on.
  webshell::Result<void> setup(webshell::App& app) override;
  // The application's end saves every window; a failure is ignored.
  void on_exit(webshell::App& app) override;

  // Updates the record of every open window with `aspects`, then writes all records.
  webshell::Result<void> save_all(webshell::App& app, uint32_t aspects);
  // Applies the window's saved record, or records its present state when it has none.
  webshell::Result<void> restore(const webshell::Window& window, uint32_t aspects);

  Records records() const;
  std::optional<std::filesystem::path> file() const;

 private:
  void follow(webshell::Window& window);
  void on_window_event(webshell::Window& window, webshell::WindowEvent& event);
  webshell::Result<void> update_from(const webshell::Window& window, WindowGeometry& record, uint32_t aspects);

  Settings settings_;
  std::optional<std::filesystem::path> folder_;
  mutable std::recursive_mutex records_mutex_;
  Records records_;
  // Held while a restore applies a record; the window-event handler does not wait for it.
  std::mutex restoring_mutex_;
  std::atomic<bool> restoring_ = false;
};

// The text of a refused set of aspects.
std::string invalid_aspects_text(int64_t aspects);

}  // namespace window_state
