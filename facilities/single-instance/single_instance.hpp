#pragma once
// The second-launch facility: a copy started while another one runs hands its arguments over and
// ends, before anything else of it has started; the running copy passes each hand-over to a
// callback, off the event loop.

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

// The running copy's end of the channel, shared with whoever may have to give it up early.
class SecondLaunchChannel {
 public:
  virtual ~SecondLaunchChannel() = default;
  // Stops listening and removes the socket file, so that a copy started now does not hand over
  // to this one.
  virtual void close() = 0;
  // Listens again after close(); a copy that started meanwhile keeps the socket.
  virtual void reopen() = 0;
};

class SingleInstanceFacility final : public webshell::Facility {
 public:
  // `arguments` are what this copy hands over when another one already runs.
  SingleInstanceFacility(std::vector<std::string> arguments, SecondLaunchCallback on_second_launch,
                         std::string socket_directory = std::string(kSocketDirectory));
  ~SingleInstanceFacility() override;

  // Hands the arguments over to a running copy (true: this copy should end with exit code 0), or
  // listens, or goes without the channel. Meant to run before the application is built, so that
  // a second copy opens no display; hand-overs received before set-up wait for it.
  bool hand_over(std::string_view app_identifier);

  std::string_view name() const override { return "single_instance"; }
  // Binds the channel to the application (taking it first unless hand_over already ran); ends the
  // process with exit code 0 once the arguments are delivered. Never an error.
  webshell::Result<void> setup(webshell::App& app) override;
  void on_exit(webshell::App& app) override;

  // Why the copy runs without the channel ("" while it listens or before set-up).
  const std::string& diagnostic() const;
  std::shared_ptr<SecondLaunchChannel> channel() const;

 private:
  class Channel;
  std::shared_ptr<Channel> channel_;
};

}  // namespace single_instance
