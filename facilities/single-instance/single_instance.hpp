#pragma once
// The second-launch facility: a copy started while another one runs hands its arguments over and
// ends during set-up; the running copy passes each hand-over to a callback, off the event loop.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <webshell/facility.hpp>

#include "single_instance_channel.hpp"

namespace single_instance {

// Where the program's socket lives.
inline constexpr std::string_view kSocketDirectory = "/tmp/";

// Runs on the listener's thread: the new copy's arguments (program path first) and the running
// copy's working directory, taken when it started listening ("" when unreadable or not UTF-8).
using SecondLaunchCallback = std::function<void(webshell::App& app, const std::vector<std::string>& arguments,
                                                const std::string& working_directory)>;

class SingleInstanceFacility final : public webshell::Facility {
 public:
  // `arguments` are what this copy hands over when another one already runs.
  SingleInstanceFacility(std::vector<std::string> arguments, SecondLaunchCallback on_second_launch,
                         std::string socket_directory = std::string(kSocketDirectory));

  std::string_view name() const override { return "single_instance"; }
  // Ends the process with exit code 0 once the arguments are delivered; otherwise listens, or,
  // when the channel cannot be had, lets the program start without it (never an error).
  webshell::Result<void> setup(webshell::App& app) override;
  void on_exit(webshell::App& app) override;

  // Why the copy runs without the channel ("" while it listens or before set-up).
  const std::string& diagnostic() const { return diagnostic_; }

 private:
  std::vector<std::string> arguments_;
  SecondLaunchCallback on_second_launch_;
  std::string socket_directory_;
  std::string diagnostic_;
  std::unique_ptr<Listener> listener_;
};

}  // namespace single_instance
