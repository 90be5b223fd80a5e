// The facility behind the bridge, on the fake platform: the check's answer record and the
// pending update it names.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <webshell_testing/test_app.hpp>

#include "bundle_install.hpp"
#include "support/scripted_http.hpp"
#include "support/update_fixtures.hpp"
#include "updater.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using webshell::testing::PageAnswer;
using webshell::testing::TestApp;

// The URL that the endpoint template in build() becomes for target linux, arch x86_64 and version
// 0.11.2. ScriptedHttp answers are keyed by this exact string.
const std::string kCheckUrl = "https://u.example/updates?target=linux&arch=x86_64&currentVersion=0.11.2";

// Builds and starts an app with one UpdaterFacility on the fake platform. The installed copy sits
// in a temporary folder, a fresh key pair's public key goes into the settings, and the scripted
// HTTP client is shared so tests can set its answers after start.
struct UpdaterOnFakePlatform {
  // `before_start` sees the folder the installed copy lies in, before the facility is set up.
  explicit UpdaterOnFakePlatform(const std::function<void(const fs::path&)>& before_start = {})
      : test(build(before_start)) {
    test.start();
  }

  // The installed copy is a program file plus the install marker file. before_start runs after
  // both exist, so it can place files beside the copy. The identity supplies the 0.11.2 that
  // kCheckUrl expects.
  TestApp build(const std::function<void(const fs::path&)>& before_start) {
    install = dir.path() / "Jotspark";
    fs::create_directories(install);
    testing::write_bytes(install / "jotspark", "old");
    testing::write_bytes(install / kInstallMarker, "com.jotspark\n");
    if (before_start) before_start(dir.path());
    UpdateEnvironment environment;
    // The same client is kept in `http`, so answers added later reach the facility.
    environment.http = http;
    environment.executable = install / "jotspark";
    environment.build = {"linux", "x86_64"};
    webshell::AppBuilder builder;
    builder.add_facility(std::make_unique<UpdaterFacility>(std::move(environment)));
    auto context = webshell::testing::test_context({"main"});
    context.identity = {"Jotspark", app_context::parse_semver("0.11.2").unwrap()};
    context.config.facilitySettings["updater"] = {
        {"endpoints", {"https://u.example/updates?target={{target}}&arch={{arch}}&currentVersion={{current_version}}"}},
        {"pubkey", keys.public_key_base64()}};
    return webshell::testing::build_app_with_context(std::move(builder), std::move(context));
  }

  // The answer arrives from the facility's worker; the main loop hands it to the page.
  PageAnswer call(const std::string& cmd, json args = json::object()) {
    // Polls until the answer is set or 120 seconds pass. Each turn drains the fake platform, which
    // runs the work queued for the main loop, where the answer is handed over. A missing answer
    // fails the test and yields a default PageAnswer.
    auto answer = test.window("main").invoke(cmd, std::move(args));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!answer->has_value() && std::chrono::steady_clock::now() < deadline) {
      test.platform->drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(answer->has_value()) << cmd << " got no answer";
    return answer->value_or(PageAnswer{});
  }

  // Declared before `test` so that the folder, key pair and client are constructed before build()
  // uses them from the constructor's initializer. Moving them below `test` would have build()
  // touch unconstructed members.
  testing::TempDir dir;
  fs::path install;
  testing::MinisignKeyPair keys;
  std::shared_ptr<testing::ScriptedHttp> http = std::make_shared<testing::ScriptedHttp>();
  TestApp test;
};

// The dot-prefixed folder beside the installed copy is removed by the facility on its own at
// start. The test polls for it to vanish for up to 120 seconds, then checks that the program file
// itself was left in place.
TEST(UpdaterFacility, AtStartRemovesWhatAnInstallStoppedMidwayLeftBesideTheInstalledCopy) {
  const fs::path leftover = ".Jotspark.update-a1B2c3";
  UpdaterOnFakePlatform updater([&](const fs::path& folder) {
    fs::create_directories(folder / leftover);
    testing::write_bytes(folder / leftover / "jotspark", "half a new program");
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (fs::exists(updater.dir.path() / leftover) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(fs::exists(updater.dir.path() / leftover));
  EXPECT_TRUE(fs::exists(updater.install / "jotspark"));
}

TEST(UpdaterFacility, NoUpdateIsAnswerWithoutAnId) {
  UpdaterOnFakePlatform updater;
  // A 204 from the endpoint means no update, so the answer carries only `available`: false and no
  // `rid`.
  updater.http->answers[kCheckUrl] = {204, ""};
  const PageAnswer answer = updater.call("updater|check");
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, (json{{"available", false}}));
}

TEST(UpdaterFacility, TheCheckNamesAPendingUpdateThatOneInstallUses) {
  UpdaterOnFakePlatform updater;
  // The package's J folder holds the new program and the install marker. It is signed with a
  // comment from release_comment for 0.12.0, matching the offered v0.12.0 once its v is dropped.
  auto package = testing::make_package({{testing::PackageEntry::Kind::File, "J/jotspark", "new"},
                                        {testing::PackageEntry::Kind::File, std::string("J/") + kInstallMarker, "m"}});
  const json manifest = {{"version", "v0.12.0"},
                         {"notes", "Fixes"},
                         {"pub_date", "2026-03-01T10:00:00Z"},
                         {"url", "https://u.example/p.tar.gz"},
                         {"signature", updater.keys.sign(package, testing::release_comment("0.12.0"))}};
  updater.http->answers[kCheckUrl] = {200, manifest.dump()};
  updater.http->answers["https://u.example/p.tar.gz"] = {200, std::string(package.begin(), package.end())};

  const PageAnswer found = updater.call("updater|check");
  ASSERT_TRUE(found.ok) << found.error;
  // The rid is copied from the answer itself because its value is not fixed. The answer reports
  // the version without its leading v, pub_date as `date`, notes as `body`, and the manifest
  // exactly as sent.
  EXPECT_EQ(found.value, (json{{"available", true},
                               {"rid", found.value["rid"]},
                               {"currentVersion", "0.11.2"},
                               {"version", "0.12.0"},
                               {"date", "2026-03-01T10:00:00Z"},
                               {"body", "Fixes"},
                               {"rawJson", manifest}}));
  ASSERT_TRUE(found.value["rid"].is_number_unsigned());

  // The page passes this channel object as onEvent, and progress events arrive tagged with channel
  // 4.
  const json channel = {{"__JOTSPARK_CHANNEL__", 4}};
  const PageAnswer installed =
      updater.call("updater|download_and_install", {{"rid", found.value["rid"]}, {"onEvent", channel}});
  ASSERT_TRUE(installed.ok) << installed.error;
  EXPECT_EQ(installed.value, nullptr);
  EXPECT_EQ(testing::read_bytes(updater.install / "jotspark"), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
  // The progress reached the page's channel: Started, a Progress per chunk, Finished.
  updater.test.platform->drain();
  std::vector<json> events;
  for (const auto& delivered : updater.test.window("main").channel_messages) {
    EXPECT_EQ(delivered["channel"], 4);
    events.push_back(delivered["message"]["event"]);
  }
  // Two Progress events mean the body was delivered to the observer in two chunks.
  EXPECT_EQ(events, (std::vector<json>{"Started", "Progress", "Progress", "Finished"}));

  // An update id serves a single install, so the second call finds no pending update. A string rid
  // is refused as bad arguments, and a call without onEvent fails.
  const PageAnswer again =
      updater.call("updater|download_and_install", {{"rid", found.value["rid"]}, {"onEvent", channel}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.error, "no pending update with the id " + found.value["rid"].dump());
  const PageAnswer bad = updater.call("updater|download_and_install", {{"rid", "1"}, {"onEvent", channel}});
  EXPECT_EQ(bad.error, "invalid args: `rid` must be the update found by the check");
  const PageAnswer no_channel = updater.call("updater|download_and_install", {{"rid", found.value["rid"]}});
  EXPECT_FALSE(no_channel.ok);
}

TEST(UpdaterFacility, FailuresReachThePageAsTheirText) {
  UpdaterOnFakePlatform updater;
  // A 503 skips the only endpoint without recording an error, so the check fails with the general
  // text.
  updater.http->answers[kCheckUrl] = {503, ""};
  const PageAnswer answer = updater.call("updater|check");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "Could not fetch a valid release JSON from the remote");
}

}  // namespace
}  // namespace updater
