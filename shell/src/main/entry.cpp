/*
 * Orders the start-up: the context is built by a body handed to the thread runner, then moved into
 * start_application, whose exit code becomes the process's. Every failure along the way is written
 * to the error stream and becomes kFailedStartExitCode. Failures can be an exception, a thread
 * error number or an error result.
 */
#include "entry.hpp"

#include <cstring>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include <app_context/url_secrets.hpp>

namespace app {
namespace {

// Rethrows the captured exception only to reach its message: a std::exception's what() is stripped
// of URL secrets, and anything else reads as unknown error.
std::string describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return app_context::without_url_secrets(e.what());
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

int run_entry(const EntrySteps& steps, std::ostream& err) {
  // Filled by the body on the worker thread and read only after both failure checks below, since a
  // refused thread leaves it empty.
  std::optional<app_context::AppContext> context;
  int thread_error = 0;
  try {
    thread_error = steps.run_thread(kContextThreadName, kContextThreadStackSize,
                                    [&] { context.emplace(steps.build_context()); });
  } catch (...) {
    err << "thread '" << kContextThreadName << "' failed: " << describe(std::current_exception()) << '\n'
        << "failed to create the generated application context" << std::endl;
    return kFailedStartExitCode;
  }
  if (thread_error != 0) {
    err << "failed to spawn the context-creation thread: unable to create thread with 8MiB stack: "
        << std::strerror(thread_error) << " (os error " << thread_error << ")" << std::endl;
    return kFailedStartExitCode;
  }

  // A thread that cannot be started or memory that runs out while the application is built
  // ends the start here rather than through std::terminate.
  std::optional<webshell::Result<int>> started;
  try {
    started.emplace(steps.start_application(std::move(*context)));
  } catch (...) {
    err << "running the application failed: " << describe(std::current_exception()) << std::endl;
    return kFailedStartExitCode;
  }
  auto& exit_code = *started;
  if (!exit_code) {
    err << "running the application failed: " << app_context::without_url_secrets(exit_code.error()) << std::endl;
    return kFailedStartExitCode;
  }
  return exit_code.value();
}

}  // namespace app
