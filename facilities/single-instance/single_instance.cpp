#include "single_instance.hpp"

#include <unistd.h>

#include <climits>
#include <utility>

#include <app_context/utf8.hpp>
#include <webshell/app.hpp>

#include "single_instance_message.hpp"

namespace single_instance {
namespace {

std::string working_directory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return "";
  std::string directory(buffer);
  return app_context::to_valid_utf8(directory) == directory ? directory : "";
}

}  // namespace

SingleInstanceFacility::SingleInstanceFacility(std::vector<std::string> arguments,
                                               SecondLaunchCallback on_second_launch,
                                               std::string socket_directory)
    : arguments_(std::move(arguments)),
      on_second_launch_(std::move(on_second_launch)),
      socket_directory_(std::move(socket_directory)) {}

webshell::Result<void> SingleInstanceFacility::setup(webshell::App& app) {
  const std::string path = socket_path(socket_directory_, app.config().appIdentifier);
  // Taken before listening, so the listener's thread only ever reads it.
  auto handover = deliver_or_listen(path, arguments_, [this, &app, directory = working_directory()](
                                                          std::vector<std::string> arguments) {
    if (on_second_launch_) on_second_launch_(app, arguments, directory);
  });
  if (std::holds_alternative<Delivered>(handover)) {
    app.exit(0);
    return {};
  }
  if (auto* without = std::get_if<WithoutChannel>(&handover)) {
    diagnostic_ = std::move(without->reason);
    return {};
  }
  listener_ = std::move(std::get<std::unique_ptr<Listener>>(handover));
  return {};
}

void SingleInstanceFacility::on_exit(webshell::App&) {
  if (listener_) listener_->remove_socket_file();
}

}  // namespace single_instance
