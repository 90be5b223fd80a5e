#include "entry.hpp"

#include <cstring>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace app {
namespace {

std::string describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

int run_entry(const EntrySteps& steps, std::ostream& err) {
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

  auto exit_code = steps.start_application(std::move(*context));
  if (!exit_code) {
    err << "running the application failed: " << exit_code.error() << std::endl;
    return kFailedStartExitCode;
  }
  return exit_code.value();
}

}  // namespace app
