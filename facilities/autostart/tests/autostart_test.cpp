/*
 * Tests the autostart facility against the fake platform, plus the default entry folder. Each test
 * builds an app holding an `AutostartFacility` with a program path and an entry folder inside a
 * fresh temporary directory. It invokes "autostart|<operation>" from a window and checks both the
 * page's answer and the files on disk. The fixture creates the program file and the folder's
 * parent but not the folder itself, so creating the folder is part of what `enable` is tested for.
 * One test forks writers and kills them mid-write, then checks that the entry is either complete
 * or absent.
 */
#include "autostart.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "temp_dir.hpp"
#include <webshell_testing/test_app.hpp>

namespace autostart {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using webshell::testing::PageAnswer;
using webshell::testing::TestApp;

using testing::TempDir;

// Reads the whole file in binary mode, so the comparison sees exactly the bytes written.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The facility on the fake platform, with the program's grants and identity "Jotspark".
struct AutostartOnFakePlatform {
  // The app is started before any `call`, since invoking a window needs a running app.
  AutostartOnFakePlatform(webshell::Result<std::string> program, fs::path folder)
      : test(build(std::move(program), std::move(folder))) {
    test.start();
  }

  // The context opens two windows, "main" and "quick-capture", and sets the identity name from
  // which `entry_file_name` derives the entry's file name.
  static TestApp build(webshell::Result<std::string> program, fs::path folder) {
    webshell::AppBuilder builder;
    builder.add_facility(std::make_unique<AutostartFacility>(std::move(program), std::move(folder)));
    auto context = webshell::testing::test_context({"main", "quick-capture"});
    context.identity.name = "Jotspark";
    return webshell::testing::build_app_with_context(std::move(builder), std::move(context));
  }

  // The answer may arrive only after the platform runs its queued work, so `drain` comes before
  // reading it. A missing answer becomes a failed `PageAnswer` rather than an empty optional, so
  // assertions fail instead of crashing.
  PageAnswer call(const std::string& operation, const std::string& window = "main") {
    auto answer = test.window(window).invoke("autostart|" + operation);
    test.platform->drain();
    return answer->value_or(PageAnswer{false, nullptr, "<no answer>"});
  }

  TestApp test;
};

// Members are initialised in declaration order, so `dir` exists before the paths built from
// `dir.path`.
struct Autostart : ::testing::Test {
  TempDir dir;
  fs::path program = dir.path / "bin" / "jotspark";
  fs::path folder = dir.path / "config" / "autostart";
  fs::path entry = folder / entry_file_name("Jotspark");

  void SetUp() override {
    fs::create_directories(program.parent_path());
    // An empty file is enough, because `enable` checks that the program path exists, not what it
    // contains.
    std::ofstream(program) << "";
    // Only the parent is created; the autostart folder itself is left for `enable` to make.
    fs::create_directories(folder.parent_path());
  }
};

TEST_F(Autostart, EnableWritesTheEntryDisableRemovesItAndAskingSeesWhichIsTheCase) {
  AutostartOnFakePlatform facility(program.string(), folder);
  EXPECT_EQ(facility.call("is_enabled").value, false);

  ASSERT_TRUE(facility.call("enable").ok);
  EXPECT_EQ(facility.call("is_enabled").value, true);
  const std::string written = read_file(entry);
  // The entry must match `entry_content` byte for byte and must name the program path.
  EXPECT_EQ(written, entry_content("Jotspark", program.string()).value());
  EXPECT_NE(written.find(program.string()), std::string::npos);

  // Enabling a second time rewrites the same content rather than failing.
  ASSERT_TRUE(facility.call("enable").ok);
  EXPECT_EQ(read_file(entry), written) << "enabling again writes the same";

  ASSERT_TRUE(facility.call("disable").ok);
  EXPECT_EQ(facility.call("is_enabled").value, false);
  EXPECT_FALSE(fs::exists(entry));
  // Disabling when no entry exists still succeeds.
  EXPECT_TRUE(facility.call("disable").ok) << "nothing to remove";

  // Every window may call the three operations.
  EXPECT_TRUE(facility.call("enable", "quick-capture").ok);
  EXPECT_EQ(facility.call("is_enabled", "quick-capture").value, true);
}

// `is_enabled` goes by whether the file exists, not by its content, and `disable` removes a
// foreign entry too.
TEST_F(Autostart, AnEntryOfAnyContentCountsAndDisableRemovesIt) {
  fs::create_directories(folder);
  std::ofstream(entry) << "written by someone else";
  AutostartOnFakePlatform facility(program.string(), folder);
  EXPECT_EQ(facility.call("is_enabled").value, true);
  ASSERT_TRUE(facility.call("disable").ok);
  EXPECT_FALSE(fs::exists(entry));
}

TEST_F(Autostart, EnableCreatesTheFolderButNotItsParents) {
  AutostartOnFakePlatform facility(program.string(), folder);
  ASSERT_FALSE(fs::exists(folder));
  ASSERT_TRUE(facility.call("enable").ok);
  EXPECT_TRUE(fs::is_directory(folder));

  // With the folder's parent missing, `enable` fails with the OS error text and creates nothing
  // above the folder.
  AutostartOnFakePlatform without_parent(program.string(), dir.path / "missing" / "autostart");
  const PageAnswer answer = without_parent.call("enable");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir.path / "missing"));
}

TEST_F(Autostart, EnableRefusesAProgramPathItCannotStart) {
  struct Case {
    std::string path, error;
  };
  const std::string gone = (dir.path / "gone" / "jotspark").string();
  // The newline sits in a real directory, so the path exists and is absolute; only the
  // control-character check can refuse it.
  const fs::path control = dir.path / "line\nfeed" / "jotspark";
  fs::create_directories(control.parent_path());
  std::ofstream(control) << "";
  for (const auto& c : std::vector<Case>{
           {gone, "app path doesn't exist: " + gone},
           {".", "app path is not absolute: ."},
           {control.string(),
            "app path cannot go into a desktop entry (it holds a control character): " + control.string()},
       }) {
    // Each case gets a fresh facility. The entry must stay absent, so the check happens before
    // anything is written.
    AutostartOnFakePlatform facility(c.path, folder);
    const PageAnswer answer = facility.call("enable");
    EXPECT_FALSE(answer.ok) << c.path;
    EXPECT_EQ(answer.error, c.error);
    EXPECT_FALSE(fs::exists(entry));
  }
}

TEST_F(Autostart, APercentSignInTheProgramPathIsWrittenEscaped) {
  const fs::path percent = dir.path / "100%" / "jotspark";
  fs::create_directories(percent.parent_path());
  std::ofstream(percent) << "";
  AutostartOnFakePlatform facility(percent.string(), folder);
  ASSERT_TRUE(facility.call("enable").ok);
  // Desktop entries treat "%" as a field code, so the Exec line doubles it: ".../100%/..." is
  // written as ".../100%%/...".
  EXPECT_NE(read_file(entry).find("\nExec=" + (dir.path / "100%%" / "jotspark").string() + "\n"), std::string::npos)
      << read_file(entry);
}

// A writer killed with SIGKILL at any moment of enabling, as often as it takes to hit every
// moment, leaves the entry whole or absent; the next start removes the killed writers' leftovers.
TEST_F(Autostart, AWriterKilledAtAnyMomentLeavesTheEntryWholeOrAbsent) {
  const std::string whole = entry_content("Jotspark", program.string()).value();
  // A fixed seed makes the sequence of kill delays the same on every run.
  std::mt19937 random(20261217);
  // The kills are spread over a few times what one enabling takes on this machine (its flushes
  // can take far longer than usual on a loaded disk), so that some rounds get as far as the entry.
  fs::create_directories(dir.path / "timing");
  const auto timed_start = std::chrono::steady_clock::now();
  // The timing run writes into a separate folder, so it leaves no entry in `folder` before the
  // rounds start.
  ASSERT_TRUE(AutostartOnFakePlatform(program.string(), dir.path / "timing" / "autostart").call("enable").ok);
  const auto one_enabling = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - timed_start);
  // For example, a measured enabling of 1500 µs gives waits up to 4500 µs, while 400 µs gives the
  // 2000 µs floor.
  const int longest_wait_us = std::max(2000, static_cast<int>(3 * one_enabling.count()));
  int killed_with_entry = 0;
  for (int round = 0; round < 200; ++round) {
    // The child writes one byte once its facility is built, so each delay is counted from the
    // start of enabling rather than from the fork.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child enables in an endless loop until it is killed, so it never returns into the test
    // framework.
    if (writer == 0) {
      AutostartOnFakePlatform facility(program.string(), folder);
      (void)!::write(ready[1], "r", 1);
      for (;;) facility.call("enable");
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, longest_wait_us)(random)));
    ::kill(writer, SIGKILL);
    // The child is reaped before the folder is inspected, so no write can still be in progress.
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    // An absent entry is acceptable; an entry that exists must be complete.
    if (fs::exists(entry)) {
      ++killed_with_entry;
      ASSERT_EQ(read_file(entry), whole) << "round " << round;
    }
  }
  // Without at least one round reaching the entry, the completeness check would have tested
  // nothing.
  EXPECT_GT(killed_with_entry, 0) << "no writer got as far as the entry";

  // Starting a new facility clears what killed writers left behind, so exactly one item, the
  // entry, remains in the folder.
  AutostartOnFakePlatform next_start(program.string(), folder);
  EXPECT_EQ(next_start.call("is_enabled").value, true);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "only the entry is left";
}

TEST_F(Autostart, FailuresOfTheFileSystemReachThePage) {
  // Root ignores the missing write permission, so the expected errors would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  fs::create_directories(folder);
  // Read and execute only, without write, so creating or removing the entry fails with EACCES.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  AutostartOnFakePlatform facility(program.string(), folder);
  EXPECT_EQ(facility.call("enable").error, "Permission denied (os error 13)");
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_TRUE(facility.call("enable").ok);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(facility.call("disable").error, "Permission denied (os error 13)");
  // The failed `disable` left the entry in place.
  EXPECT_EQ(facility.call("is_enabled").value, true);
  // Write permission is restored so that `TempDir` can remove the folder.
  fs::permissions(folder, fs::perms::owner_all);
}

// A failed program-path result makes the facility's set-up fail, and `build` reports that same
// error text.
TEST(AutostartSetUp, FailsWithoutTheProgramPath) {
  webshell::AppBuilder builder;
  builder.add_facility(std::make_unique<AutostartFacility>(webshell::make_error("no executable"), fs::path("/tmp")));
  auto built = builder.build(webshell::testing::test_context({"main"}),
                             std::make_unique<webshell::testing::FakePlatform>());
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error(), "no executable");
}

// Restores an environment variable when it goes out of scope.
struct ScopedEnv {
  // A null `value` unsets the variable; the previous value, if any, is saved for the destructor.
  ScopedEnv(const char* name, const char* value) : name(name) {
    if (const char* old = std::getenv(name)) previous = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // Puts back the saved value, or unsets the variable if it had none.
  ~ScopedEnv() { previous ? ::setenv(name, previous->c_str(), 1) : ::unsetenv(name); }
  const char* name;
  std::optional<std::string> previous;
};

// On macOS the folder is LaunchAgents under HOME. Elsewhere, an absolute XDG_CONFIG_HOME is used;
// otherwise the folder falls back to HOME/.config.
TEST(DefaultEntryFolder, FollowsTheXdgConfigFolderOrTheHomeFolder) {
#ifdef __APPLE__
  ScopedEnv home("HOME", "/Users/someone");
  EXPECT_EQ(default_entry_folder().value(), fs::path("/Users/someone/Library/LaunchAgents"));
#else
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/elsewhere/config");
    EXPECT_EQ(default_entry_folder().value(), fs::path("/elsewhere/config/autostart"));
  }
  // An unset, empty or relative XDG_CONFIG_HOME is ignored alike.
  for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/config"}) {
    ScopedEnv config("XDG_CONFIG_HOME", ignored);
    EXPECT_EQ(default_entry_folder().value(), fs::path("/home/someone/.config/autostart"));
  }
  EXPECT_EQ(entry_file_name("Jotspark"), "Jotspark.desktop");
#endif
}

}  // namespace
}  // namespace autostart
