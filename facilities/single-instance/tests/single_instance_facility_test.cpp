/*
 * Tests SingleInstanceFacility by building webshell apps on a FakePlatform, each with the facility
 * as its only facility, all sharing one temporary directory where the socket file lives. The first
 * copy listens on the socket. A later copy with the same app identifier hands its arguments over
 * and ends with exit code 0 during set-up. Each callback call is put into a shared Inbox together
 * with its working directory and thread, so a test can read it back after the hand-over. The tests
 * also cover when the socket file goes, a blocked socket path, a hand-over that arrives before the
 * app exists, and closing and reopening the channel.
 */
#include "single_instance.hpp"

#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <webshell/app.hpp>
#include <webshell/app_builder.hpp>
#include <webshell_testing/fake_platform.hpp>

#include "channel_fixtures.hpp"

namespace single_instance {
namespace {

using testing::Inbox;
using testing::TempDir;
using webshell::testing::FakePlatform;

// One callback call as the running copy saw it; the thread id lets a test check that the callback
// does not run on the test's own thread.
struct SecondLaunch {
  std::vector<std::string> arguments;
  std::string working_directory;
  std::thread::id thread;
};

// One copy of the program on the fake platform, with the facility as its only one.
struct Copy {
  FakePlatform* platform = nullptr;
  SingleInstanceFacility* facility = nullptr;
  std::unique_ptr<webshell::App> app;
};

// The facility and platform are moved into the builder and then owned by the App, so the raw
// pointers in the Copy are valid only while `copy.app` lives. The callback holds `launches` by
// reference, so the Inbox must outlive the app.
Copy start_copy(const TempDir& dir, std::vector<std::string> arguments, Inbox<SecondLaunch>& launches) {
  auto facility = std::make_unique<SingleInstanceFacility>(
      std::move(arguments),
      [&launches](webshell::App&, const std::vector<std::string>& args, const std::string& cwd) {
        launches.put({args, cwd, std::this_thread::get_id()});
      },
      dir.path().string());
  Copy copy;
  copy.facility = facility.get();
  auto platform = std::make_unique<FakePlatform>();
  copy.platform = platform.get();
  app_context::AppContext context{};
  context.config.appIdentifier = "com.jotspark";
  webshell::AppBuilder builder;
  builder.add_facility(std::move(facility));
  auto built = builder.build(std::move(context), std::move(platform));
  // `built.error()` is only read when the build failed; on success an empty string is streamed.
  EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error());
  copy.app = std::make_unique<webshell::App>(std::move(built).value());
  return copy;
}

// Runs the test from `directory` and goes back afterwards.
struct InDirectory {
  // `current_path` is process-wide state, so the previous directory is saved before the change and
  // restored in the destructor, even when an assertion ends the test early.
  explicit InDirectory(const std::filesystem::path& directory) : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~InDirectory() { std::filesystem::current_path(previous); }
  std::filesystem::path previous;
};

struct SecondLaunchFacility : ::testing::Test {
  TempDir dir;
  // Members are set up in declaration order, so `dir` must stay above this line. The name must
  // match what socket_path makes of the identifier set in start_copy, with its dots turned into
  // underscores.
  std::string socket = dir.file("com_jotspark_si.sock");
  Inbox<SecondLaunch> launches;
};

TEST_F(SecondLaunchFacility, ASecondCopyHandsOverAndEndsWithCodeZeroDuringSetUp) {
  TempDir first_cwd, second_cwd;
  // The lambda limits the InDirectory to the first copy's start-up, so only that start runs from
  // `first_cwd`.
  Copy first = [&] {
    InDirectory in(first_cwd.path());
    return start_copy(dir, {"/opt/jotspark"}, launches);
  }();
  EXPECT_FALSE(first.platform->exit_code.has_value());
  EXPECT_EQ(first.facility->diagnostic(), "");
  EXPECT_TRUE(std::filesystem::exists(socket));

  // The second copy starts from a different directory, so the test can tell which copy's working
  // directory reaches the callback.
  InDirectory in(second_cwd.path());
  Copy second = start_copy(dir, {"/usr/bin/jotspark", "jotspark://notion.login-callback#x=1"}, launches);
  // The second copy finishes during build: exit code 0 and no window opened.
  EXPECT_EQ(second.platform->exit_code, 0);
  EXPECT_TRUE(second.platform->windows.empty());

  auto launch = launches.next();
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->arguments, (std::vector<std::string>{"/usr/bin/jotspark", "jotspark://notion.login-callback#x=1"}));
  // The running copy's own directory, not the new copy's.
  EXPECT_EQ(launch->working_directory, std::filesystem::canonical(first_cwd.path()).string());
  // The callback runs in the first copy on a thread other than the test's.
  EXPECT_NE(launch->thread, std::this_thread::get_id());
}

TEST_F(SecondLaunchFacility, TheSocketFileGoesAtTheShellsExitEventAndStaysOnAnImmediateEnd) {
  Copy ended_at_once = start_copy(dir, {"jotspark"}, launches);
  // Ending at once skips the shell's exit event, so the socket file stays, and destroying the app
  // afterwards does not remove it either.
  ended_at_once.app->exit(0);  // as the tray's Quit ends the process: no exit handling
  EXPECT_TRUE(std::filesystem::exists(socket));
  ended_at_once.app.reset();
  EXPECT_TRUE(std::filesystem::exists(socket));

  // The next copy takes the file over and listens.
  Copy running = start_copy(dir, {"jotspark"}, launches);
  EXPECT_FALSE(running.platform->exit_code.has_value());
  running.app->run({});
  // The platform's system exit sends the exit event, and the facility removes the socket file
  // then.
  running.platform->system_exit();
  EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST_F(SecondLaunchFacility, WithoutTheChannelTheCopyStartsNormally) {
  // A directory at the socket path keeps the channel from opening. The copy still starts, with no
  // exit code, and reports the problem through a non-empty diagnostic.
  std::filesystem::create_directory(socket);  // something in the way that is no socket
  Copy copy = start_copy(dir, {"jotspark"}, launches);
  EXPECT_FALSE(copy.platform->exit_code.has_value());
  EXPECT_NE(copy.facility->diagnostic(), "");
}

TEST_F(SecondLaunchFacility, TheHandOverCanComeBeforeTheApplicationExistsAndWaitsForIt) {
  auto facility = std::make_unique<SingleInstanceFacility>(
      std::vector<std::string>{"jotspark"},
      [this](webshell::App&, const std::vector<std::string>& args, const std::string& cwd) {
        launches.put({args, cwd, std::this_thread::get_id()});
      },
      dir.path().string());
  // With no copy listening, hand_over returns false and this facility starts listening even though
  // no app exists yet.
  ASSERT_FALSE(facility->hand_over("com.jotspark"));
  EXPECT_TRUE(std::filesystem::exists(socket));

  // A second copy hands over before this one has an application: it is done at once, and the
  // running copy hears of it only once set up.
  SingleInstanceFacility second({"jotspark", "early"}, {}, dir.path().string());
  EXPECT_TRUE(second.hand_over("com.jotspark"));
  // A zero wait shows that the launch is held back while the receiving copy has no application.
  EXPECT_FALSE(launches.next(std::chrono::seconds(0)));

  auto platform = std::make_unique<FakePlatform>();
  app_context::AppContext context{};
  context.config.appIdentifier = "com.jotspark";
  webshell::AppBuilder builder;
  builder.add_facility(std::move(facility));
  // Building the app delivers the launch that was held back.
  auto built = builder.build(std::move(context), std::move(platform));
  ASSERT_TRUE(built.ok());
  auto launch = launches.next();
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->arguments, (std::vector<std::string>{"jotspark", "early"}));
}

TEST_F(SecondLaunchFacility, TheChannelCanBeGivenUpAndTakenAgain) {
  Copy running = start_copy(dir, {"jotspark"}, launches);
  auto channel = running.facility->channel();
  // Closing the channel removes the socket file.
  channel->close();
  EXPECT_FALSE(std::filesystem::exists(socket));

  // A copy started now does not hand over to this one; it listens itself.
  Copy next = start_copy(dir, {"jotspark", "next"}, launches);
  EXPECT_FALSE(next.platform->exit_code.has_value());
  EXPECT_EQ(next.facility->diagnostic(), "");
  // Destroying the app leaves the socket file, as in the earlier test, so it is unlinked by hand
  // before the first copy reopens the channel.
  next.app.reset();
  ::unlink(socket.c_str());

  // Reopening listens again with no diagnostic, so the next copy hands over to `running` and ends
  // with code 0.
  channel->reopen();
  EXPECT_EQ(running.facility->diagnostic(), "");
  Copy again = start_copy(dir, {"jotspark", "again"}, launches);
  EXPECT_EQ(again.platform->exit_code, 0);
  auto launch = launches.next();
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->arguments, (std::vector<std::string>{"jotspark", "again"}));
}

}  // namespace
}  // namespace single_instance
