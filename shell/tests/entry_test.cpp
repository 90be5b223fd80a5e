/*
 * Tests run_entry through EntrySteps whose lambdas count their calls in a Probe and otherwise
 * succeed, on the real joined thread. Each test replaces one step with a failing or differing one.
 * It then checks the returned exit code, the exact text on the error stream and which later steps
 * never ran.
 */
#include "entry.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

// A context told apart by its app name, so a test can check that the one built is the one started.
app_context::AppContext sample_context() {
  app_context::AppContext context{};
  context.config.appName = "Jotspark";
  return context;
}

// Records what the entry asked of each step.
struct Probe {
  int thread_requests = 0;
  std::string thread_name;
  std::size_t stack_size = 0;
  int contexts_built = 0;
  int applications_started = 0;
  std::string started_with_app_name;
};

// Steps that succeed, on the real context-creation thread; each test breaks the one it is about.
app::EntrySteps working_steps(Probe& probe) {
  // The lambdas capture the probe by reference, so it must outlive every run_entry call made with
  // these steps.
  return app::EntrySteps{
      .build_context =
          [&probe] {
            ++probe.contexts_built;
            return sample_context();
          },
      .run_thread =
          [&probe](std::string_view name, std::size_t stack_size, const std::function<void()>& body) {
            ++probe.thread_requests;
            probe.thread_name = name;
            probe.stack_size = stack_size;
            // Delegates to the real runner, so the context really is built on a separate thread.
            return app::run_on_joined_thread(name, stack_size, body);
          },
      .start_application =
          [&probe](app_context::AppContext context) -> webshell::Result<int> {
            ++probe.applications_started;
            probe.started_with_app_name = context.config.appName;
            // The int becomes a successful result, which run_entry returns as the exit code.
            return 0;
          },
  };
}

TEST(Entry, BuildsTheContextOnItsThreadThenStartsTheApplicationWithIt) {
  Probe probe;
  std::ostringstream err;
  // A clean start writes nothing to the error stream.
  EXPECT_EQ(app::run_entry(working_steps(probe), err), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(probe.thread_requests, 1);
  EXPECT_EQ(probe.thread_name, "ctx-creation");
  EXPECT_EQ(probe.stack_size, 8388608u);
  EXPECT_EQ(probe.contexts_built, 1);
  EXPECT_EQ(probe.applications_started, 1);
  EXPECT_EQ(probe.started_with_app_name, "Jotspark");
}

TEST(Entry, ReturnsTheExitCodeOfTheEventLoop) {
  Probe probe;
  auto steps = working_steps(probe);
  // The loop's value is passed through unchanged; 3 shows it is not forced to 0.
  steps.start_application = [](app_context::AppContext) -> webshell::Result<int> { return 3; };
  std::ostringstream err;
  EXPECT_EQ(app::run_entry(steps, err), 3);
}

TEST(Entry, AFailingContextIsReportedAndNothingIsBuilt) {
  struct Case {
    const char* name;
    std::function<app_context::AppContext()> build_context;
    const char* report;
  };
  // A std::exception's message follows the thread name; 42 is not one, so it reads as unknown
  // error.
  const Case cases[] = {
      {"std::exception",
       [] () -> app_context::AppContext { throw std::runtime_error("semantic version \"x\" is invalid"); },
       "thread 'ctx-creation' failed: semantic version \"x\" is invalid\n"},
      {"anything else", [] () -> app_context::AppContext { throw 42; },
       "thread 'ctx-creation' failed: unknown error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Probe probe;
    auto steps = working_steps(probe);
    steps.build_context = c.build_context;
    std::ostringstream err;
    // 101 is kFailedStartExitCode; the second line of the report is the same for every kind of
    // failure in the body.
    EXPECT_EQ(app::run_entry(steps, err), 101);
    EXPECT_EQ(err.str(), std::string(c.report) + "failed to create the generated application context\n");
    EXPECT_EQ(probe.applications_started, 0);
  }
}

TEST(Entry, ARefusedThreadIsReportedWithTheSystemsError) {
  Probe probe;
  auto steps = working_steps(probe);
  // Returns EAGAIN without calling body, as a runner whose thread was refused does, so no context
  // is built.
  steps.run_thread = [](std::string_view, std::size_t, const std::function<void()>&) { return EAGAIN; };
  std::ostringstream err;
  EXPECT_EQ(app::run_entry(steps, err), 101);
  const std::string text = err.str();
  // Only parts of the text are checked, since strerror's wording depends on the C library.
  EXPECT_NE(text.find("unable to create thread with 8MiB stack"), std::string::npos) << text;
  EXPECT_NE(text.find(std::strerror(EAGAIN)), std::string::npos) << text;
  EXPECT_EQ(probe.contexts_built, 0);
  EXPECT_EQ(probe.applications_started, 0);
}

TEST(Entry, AFailedBuildOfTheApplicationIsReported) {
  Probe probe;
  auto steps = working_steps(probe);
  steps.start_application = [](app_context::AppContext) -> webshell::Result<int> {
    // URL secrets would be stripped from this error, but it holds none, so it is printed unchanged
    // after the prefix.
    return webshell::make_error("facility \"single_instance\" failed: socket in use");
  };
  std::ostringstream err;
  EXPECT_EQ(app::run_entry(steps, err), 101);
  EXPECT_EQ(err.str(), "running the application failed: facility \"single_instance\" failed: socket in use\n");
}

// A thread that cannot be started (std::thread throws) or memory that runs out while the
// application is built is a failed start like any other.
TEST(Entry, AnExceptionWhileTheApplicationIsBuiltIsAFailedStart) {
  struct Case {
    std::function<void()> fail;
    std::string message;
  };
  // The bad_alloc text is compared exactly, and 42, not being a std::exception, again falls to
  // unknown error.
  const Case cases[] = {
      {[] { throw std::system_error(EAGAIN, std::generic_category()); },
       std::string("running the application failed: ") + std::strerror(EAGAIN) + "\n"},
      {[] { throw std::bad_alloc(); }, "running the application failed: std::bad_alloc\n"},
      {[] { throw 42; }, "running the application failed: unknown error\n"},
  };
  for (const auto& c : cases) {
    Probe probe;
    auto steps = working_steps(probe);
    steps.start_application = [&c](app_context::AppContext) -> webshell::Result<int> {
      // Throws before returning, so start_application yields no result and run_entry's catch
      // handles the exception.
      c.fail();
      return 0;
    };
    std::ostringstream err;
    EXPECT_EQ(app::run_entry(steps, err), 101);
    EXPECT_EQ(err.str(), c.message);
  }
}

}  // namespace
