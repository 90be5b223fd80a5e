/*
 * Tests the process facility's helpers directly, and its two commands through a test application
 * on the fake platform. ProcessOnFakePlatform wires the facility with a recording channel and a
 * recording spawner that share one Record. This lets each test check the order of channel closes,
 * spawns, reopenings and exit requests. A run-event handler records every exit request and can
 * refuse it. Commands are invoked on the "main" window, and the platform is drained before the
 * answer is read.
 */
#include "process.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <webshell_testing/test_app.hpp>

namespace process {
namespace {

using nlohmann::json;
using webshell::testing::PageAnswer;
using webshell::testing::TestApp;
using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

// A link in the configured scheme that carries tokens; the restart tests expect it to be dropped
// from the new copy's arguments.
const std::string kCallback = "jotspark://notion.login-callback#access_token=a&refresh_token=b&provider_token=c";

TEST(RestartArguments, AreTheArgumentsAfterTheProgramPathWithoutLinksOfTheScheme) {
  struct Case {
    Texts arguments;
    Texts expected;
  };
  for (const auto& c : std::vector<Case>{
           {{}, {}},
           {{"/opt/jotspark/jotspark"}, {}},
           {{"/opt/jotspark/jotspark", kCallback}, {}},
           {{"jotspark", "--verbose", kCallback, "JOTSPARK://x", "", "https://example.test", "jotspark"},
            {"--verbose", "", "https://example.test", "jotspark"}},
       }) {
    EXPECT_EQ(restart_arguments(c.arguments, {"jotspark"}), c.expected) << testing::PrintToString(c.arguments);
  }
}

TEST(BundleExecutableName, IsTheStringUnderItsKey) {
  struct Case {
    std::string plist;
    std::optional<std::string> name;  // none: an error
  };
  const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)";
  // The cases cover a value after whitespace, entity and character references, a missing key, a
  // non-string value, a path, an empty name and an unknown entity.
  for (const auto& c : std::vector<Case>{
           {head + "<key>CFBundleName</key><string>Other</string><key>CFBundleExecutable</key>\n  <string>jotspark</string></dict></plist>",
            "jotspark"},
           {head + "<key>CFBundleExecutable</key><string>Jot &amp; Spark&#33;</string></dict></plist>", "Jot & Spark!"},
           {head + "<key>CFBundleName</key><string>jotspark</string></dict></plist>", std::nullopt},
           {head + "<key>CFBundleExecutable</key><true/></dict></plist>", std::nullopt},
           {head + "<key>CFBundleExecutable</key><string>../../bin/sh</string></dict></plist>", std::nullopt},
           {head + "<key>CFBundleExecutable</key><string></string></dict></plist>", std::nullopt},
           {head + "<key>CFBundleExecutable</key><string>a &bogus; b</string></dict></plist>", std::nullopt},
       }) {
    auto name = bundle_executable_name(c.plist);
    EXPECT_EQ(name.ok(), c.name.has_value()) << c.plist;
    if (name && c.name) {
      EXPECT_EQ(name.value(), *c.name);
    }
  }
}

struct TempDir {
  // mkdtemp replaces the XXXXXX in place, which is why the pattern is a mutable string.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "process-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

TEST(RestartProgram, IsTheExecutableItselfOrTheOneItsBundleNames) {
  TempDir dir;
  EXPECT_EQ(restart_program("/opt/jotspark/jotspark").value(), "/opt/jotspark/jotspark");
  // A MacOS folder that is not inside Contents is no bundle, so the path comes back unchanged.
  EXPECT_EQ(restart_program("/opt/MacOS/jotspark").value(), "/opt/MacOS/jotspark");

  const fs::path macos = dir.path / "Jotspark.app/Contents/MacOS";
  fs::create_directories(macos);
  // Inside a bundle whose Info.plist does not exist yet, the program to restart cannot be decided.
  auto missing = restart_program((macos / "jotspark").string());
  EXPECT_FALSE(missing.ok());
  std::ofstream(macos.parent_path() / "Info.plist")
      << "<plist><dict><key>CFBundleExecutable</key><string>jotspark-new</string></dict></plist>";
  EXPECT_EQ(restart_program((macos / "jotspark").string()).value(), (macos / "jotspark-new").string());
}

// A stand-in for the second-launch channel that records what was asked of it, in order with the
// spawn.
struct Record {
  Texts events;
  std::string program;
  Texts arguments;
};

// Appends to the shared Record, so its events interleave with the spawner's in call order.
class RecordingChannel final : public single_instance::SecondLaunchChannel {
 public:
  explicit RecordingChannel(Record& record) : record_(record) {}
  void close() override { record_.events.push_back("close channel"); }
  void reopen() override { record_.events.push_back("reopen channel"); }

 private:
  Record& record_;
};

// The facility on the fake platform with the program's grants; `spawn_error` empty: spawns work.
struct ProcessOnFakePlatform {
  explicit ProcessOnFakePlatform(Texts arguments, std::string spawn_error = {},
                                 webshell::Result<std::string> executable = std::string("/opt/jotspark/jotspark"))
      : test(build(std::move(arguments), std::move(spawn_error), std::move(executable))) {}

  // record and exit_requests are declared before test, so they already exist when this runs from
  // the initializer. That lets the channel and the spawner keep references into them.
  TestApp build(Texts arguments, std::string spawn_error, webshell::Result<std::string> executable) {
    webshell::AppBuilder builder;
    builder.add_facility(std::make_unique<ProcessFacility>(
        std::move(executable), std::move(arguments), std::make_shared<RecordingChannel>(record),
        [this, spawn_error](const std::string& program, const Texts& args) -> webshell::Result<void> {
          record.events.push_back("spawn");
          record.program = program;
          record.arguments = args;
          // A non-empty spawn_error makes every spawn fail with that text, after the spawn has
          // been recorded.
          if (!spawn_error.empty()) return webshell::make_error(spawn_error);
          return {};
        }));
    auto context = webshell::testing::test_context({"main"});
    // The facility reads its schemes from this setting, which is why kCallback is dropped in the
    // restart tests.
    context.config.facilitySettings["deep_link"] = {{"desktop", {{"schemes", {"jotspark"}}}}};
    return webshell::testing::build_app_with_context(std::move(builder), std::move(context));
  }

  // Starts the loop with a run-event handler that records exit requests and refuses them when
  // `refuse` is set.
  void start(bool refuse) {
    test.start([this, refuse](webshell::App&, webshell::RunEvent& event) {
      if (event.kind() != webshell::RunEvent::Kind::ExitRequested) return;
      exit_requests.push_back(event.code());
      record.events.push_back("exit request");
      if (refuse) event.prevent_exit();
    });
  }

  PageAnswer call(const std::string& command, json args = json::object()) {
    auto answer = test.window("main").invoke(command, std::move(args));
    test.platform->drain();
    // A command that never replies gives a failed answer carrying "<no answer>".
    return answer->value_or(PageAnswer{false, nullptr, "<no answer>"});
  }

  Record record;
  std::vector<std::optional<int>> exit_requests;
  TestApp test;
};

TEST(Restart, StartsTheNewCopyWithoutTheChannelAndEndsWithZeroWhetherOrNotTheExitIsRefused) {
  for (bool refuse : {true, false}) {
    SCOPED_TRACE(refuse ? "exit refused" : "exit accepted");
    // The first argument differs from the executable given at construction, to show that a restart
    // starts the path taken at start.
    ProcessOnFakePlatform process({"/tmp/.mount/jotspark", "--flag", kCallback});
    process.start(refuse);
    process.call("process|restart");

    EXPECT_EQ(process.record.program, "/opt/jotspark/jotspark") << "the path taken at start";
    EXPECT_EQ(process.record.arguments, Texts{"--flag"});
    // The channel closes before the spawn, the exit request follows it, and there is no reopening.
    EXPECT_EQ(process.record.events, (Texts{"close channel", "spawn", "exit request"}));
    // There is exactly one request, carrying the restart's own code, even when it is refused; the
    // platform still ends with 0 through app.exit.
    EXPECT_EQ(process.exit_requests, (std::vector<std::optional<int>>{2147483647}));
    EXPECT_EQ(process.test.platform->exit_code, 0);
  }
}

TEST(Restart, AFailedStartKeepsThisCopyRunningWithItsChannel) {
  for (bool refuse : {true, false}) {
    SCOPED_TRACE(refuse ? "exits refused" : "exits accepted");
    ProcessOnFakePlatform process({"jotspark"}, "/opt/jotspark/jotspark: Permission denied");
    process.start(refuse);
    const PageAnswer answer = process.call("process|restart");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "failed to restart app: /opt/jotspark/jotspark: Permission denied");
    // A failed spawn reopens the channel, and no exit request follows.
    EXPECT_EQ(process.record.events, (Texts{"close channel", "spawn", "reopen channel"}));
    EXPECT_FALSE(process.test.platform->exit_code.has_value());
  }

  // The executable could not be found at start, so the restart fails before the channel or the
  // spawner is touched.
  ProcessOnFakePlatform without_path({"jotspark"}, {}, webshell::make_error("the running executable cannot be found"));
  without_path.start(true);
  const PageAnswer answer = without_path.call("process|restart");
  EXPECT_EQ(answer.error, "failed to restart app: the running executable cannot be found");
  EXPECT_TRUE(without_path.record.events.empty());
  EXPECT_FALSE(without_path.test.platform->exit_code.has_value());
}

TEST(Exit, AsksWithTheCodeGivenAndARefusalLeavesTheProgramRunning) {
  ProcessOnFakePlatform process({"jotspark"});
  process.start(true);
  // All three requests are refused, so each answer succeeds and the platform never exits.
  for (int code : {0, 3, -1}) {
    const PageAnswer answer = process.call("process|exit", {{"code", code}});
    EXPECT_TRUE(answer.ok) << answer.error;
  }
  EXPECT_EQ(process.exit_requests, (std::vector<std::optional<int>>{0, 3, -1}));
  EXPECT_FALSE(process.test.platform->exit_code.has_value());
  EXPECT_TRUE(process.record.events == (Texts{"exit request", "exit request", "exit request"}));

  // A missing code, a string, a fraction and one past int's maximum are each rejected before any
  // request is made.
  for (const json& args : {json::object(), json{{"code", "0"}}, json{{"code", 1.5}}, json{{"code", 2147483648LL}}}) {
    const PageAnswer answer = process.call("process|exit", args);
    EXPECT_EQ(answer.error, "invalid args: `code` must be a 32-bit integer") << args;
  }
  // Still the three earlier requests; the rejected calls add none.
  EXPECT_EQ(process.exit_requests.size(), 3u);
}

}  // namespace
}  // namespace process
