#pragma once
// The update facility: asks the update server for a newer release and installs it. The pages
// call updater|check, then updater|download_and_install with the update the check found (`rid`)
// and a channel (`onEvent`) that receives the download's progress.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include <webshell/facility.hpp>

#include "task_thread.hpp"
#include "update_flow.hpp"

namespace updater {

class UpdaterFacility final : public webshell::Facility {
 public:
  // The settings come from the application's configuration when the facility is set up; the
  // environment names the client, the running executable and the limits.
  explicit UpdaterFacility(UpdateEnvironment environment);
  // Gives up a request in flight, so that the program's end never waits for a slow server.
  ~UpdaterFacility() override;

  std::string_view name() const override { return "updater"; }
  void register_commands(webshell::CommandRegistry& registry) override;
  webshell::Result<void> setup(webshell::App& app) override;

 private:
  void check(webshell::Reply reply);
  void download_and_install(std::uint64_t rid, ProgressSink progress, webshell::Reply reply);

  std::atomic<bool> ending_{false};
  UpdateEnvironment environment_;
  std::unique_ptr<UpdateFlow> flow_;  // made at setup
  std::mutex mutex_;
  std::map<std::uint64_t, PendingUpdate> pending_;  // guarded by mutex_
  std::uint64_t next_rid_ = 1;                      // guarded by mutex_
  TaskThread worker_;                               // last: stops before the rest goes
};

// The running program's environment: libcurl against the system's certificate store, the
// canonical path of /proc/self/exe as it is now (an install later replaces that file). The
// current version is the application's, filled in at setup.
UpdateEnvironment program_update_environment();

}  // namespace updater
