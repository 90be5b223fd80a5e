#pragma once
// The order of the start-up and what a failed start does: the context is built on its own thread
// first, then the application is built from it and run.

#include <functional>
#include <iosfwd>

#include <app_context/app_context.hpp>
#include <webshell/result.hpp>

#include "context_thread.hpp"

namespace app {

// Exit code of a start that fails before the event loop runs.
inline constexpr int kFailedStartExitCode = 101;

// The steps of the start-up that reach outside the entry; `run_entry` only orders them and
// handles their failures.
struct EntrySteps {
  std::function<app_context::AppContext()> build_context;
  JoinedThreadRunner run_thread;
  // Builds the application from the context and runs its event loop. Its error is the build's;
  // its value is the loop's exit code.
  std::function<webshell::Result<int>(app_context::AppContext)> start_application;
};

// Runs the start-up; returns the process's exit code. Failure messages go to `err`.
int run_entry(const EntrySteps& steps, std::ostream& err);

}  // namespace app
