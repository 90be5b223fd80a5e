// The check loop and the install, with a scripted HTTP client; signatures from the real minisign.
#include <gtest/gtest.h>

#include <map>

#include "bundle_install.hpp"
#include "support/scripted_http.hpp"
#include "support/update_fixtures.hpp"
#include "update_flow.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::make_package;
using testing::MinisignKeyPair;
using testing::PackageEntry;
using testing::release_comment;
using testing::Scripted;
using testing::ScriptedHttp;
using testing::snapshot;
using testing::TempDir;
using Kind = PackageEntry::Kind;

// What the fixture's endpoint template becomes for linux/x86_64 at 0.11.2, appended to each
// origin.
const char* kQuery = "/updates?target=linux&arch=x86_64&currentVersion=0.11.2";

// One minisign key pair is shared by the whole suite, since making it runs an external program.
// Each test gets its own scripted client, temp folder and install folder.
class UpdateFlowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { keys_ = new MinisignKeyPair(); }
  static void TearDownTestSuite() { delete keys_; }

  // Builds a fresh UpdateFlow from JSON settings, appending the placeholder template to each
  // origin. The executable defaults to the program in the install folder. The client is shared, so
  // its recorded requests stay readable after the flow is gone.
  UpdateFlow flow(std::vector<std::string> endpoints, std::optional<fs::path> executable = {}) {
    UpdateEnvironment environment;
    environment.http = http_;
    environment.executable = executable.value_or(install_ / "jotspark");
    environment.current_version = app_context::parse_semver("0.11.2").unwrap();
    environment.build = {"linux", "x86_64"};
    json endpoint_list = json::array();
    for (auto& e : endpoints) endpoint_list.push_back(e + "/updates?target={{target}}&arch={{arch}}&currentVersion={{current_version}}");
    return UpdateFlow({{"endpoints", endpoint_list}, {"pubkey", keys_->public_key_base64()}}, std::move(environment));
  }

  // The install folder holds an old program and the install marker, which together make it look
  // like an installed copy.
  void SetUp() override {
    install_ = dir_.path() / "Jotspark";
    fs::create_directories(install_);
    testing::write_bytes(install_ / "jotspark", "old program");
    testing::write_bytes(install_ / kInstallMarker, "com.jotspark\n");
  }

  // A signed package offered at https://u.example/p.tar.gz by a manifest on https://u.example.
  std::vector<std::uint8_t> offer(const std::string& version, const std::string& signed_comment,
                                  std::vector<PackageEntry> entries = {}) {
    // The default package puts the version in the program's bytes, so a test can tell which
    // program was installed.
    if (entries.empty()) {
      entries = {{Kind::Folder, "Jotspark/", "", 0755},
                 {Kind::File, "Jotspark/jotspark", "program " + version, 0755},
                 {Kind::File, std::string("Jotspark/") + kInstallMarker, "com.jotspark\n"}};
    }
    auto package = make_package(entries);
    // The package is served at a fixed URL. The manifest signs those exact bytes with the given
    // trusted comment under the linux-x86_64 platform key.
    http_->answers["https://u.example/p.tar.gz"] = {200, std::string(package.begin(), package.end())};
    http_->answers[std::string("https://u.example") + kQuery] = {
        200, json{{"version", version},
                  {"notes", "New"},
                  {"pub_date", "2026-03-01T10:00:00Z"},
                  {"platforms",
                   {{"linux-x86_64", {{"url", "https://u.example/p.tar.gz"}, {"signature", keys_->sign(package, signed_comment)}}}}}}
                 .dump()};
    return package;
  }

  static MinisignKeyPair* keys_;
  std::shared_ptr<ScriptedHttp> http_ = std::make_shared<ScriptedHttp>();
  TempDir dir_;
  fs::path install_;
};

MinisignKeyPair* UpdateFlowTest::keys_ = nullptr;

// A 204 answer is success with no update. Exactly one request is made, and its headers name JSON
// and the current version in the User-Agent.
TEST_F(UpdateFlowTest, TheCheckAsksTheEndpointWithThisBuildAndVersion) {
  http_->answers[std::string("https://u.example") + kQuery] = {204, ""};
  auto found = flow({"https://u.example"}).check();
  ASSERT_TRUE(found) << found.error();
  EXPECT_FALSE(found.value());
  ASSERT_EQ(http_->requests.size(), 1u);
  EXPECT_EQ(http_->requests[0].first, std::string("https://u.example") + kQuery);
  EXPECT_EQ(http_->requests[0].second,
            (std::vector<std::pair<std::string, std::string>>{{"Accept", "application/json"},
                                                               {"User-Agent", "jotspark-updater/0.11.2"}}));
}

TEST_F(UpdateFlowTest, TheEndpointLoop) {
  // `good` carries url and signature at the top level with no platforms object, and is accepted.
  // `same` has a leading `v` and still counts as equal to 0.11.2.
  const std::string good = json{{"version", "0.12.0"}, {"url", "https://u.example/p"}, {"signature", "s"}}.dump();
  const std::string same = json{{"version", "v0.11.2"}, {"url", "https://u.example/p"}, {"signature", "s"}}.dump();
  const std::string invalid = json{{"version", "0.12.0"}}.dump();
  const std::string other_platform =
      json{{"version", "0.12.0"}, {"platforms", {{"darwin-aarch64", {{"url", "https://u.example/m"}, {"signature", "s"}}}}}}
          .dump();
  struct Case {
    const char* name;
    std::vector<Scripted> answers;  // one per endpoint, a.example, b.example, ...
    std::optional<std::string> version;  // the update found
    std::string error;                   // or the failure
  };
  // As these cases expect, a missing answer or non-2xx status moves on to the next endpoint. A
  // manifest failing validation is reported only if no later endpoint gives a valid one. A body
  // that is not JSON ends the loop at once, even though b.example would answer well.
  const std::vector<Case> cases = {
      {"204 is no update", {{204, ""}}, {}, ""},
      {"an equal version is no update", {{200, same}}, {}, ""},
      {"a newer version", {{200, good}}, "0.12.0", ""},
      {"no response goes on to the next", {{0, "", true}, {200, good}}, "0.12.0", ""},
      {"a status outside 2xx goes on to the next", {{500, "oops"}, {200, good}}, "0.12.0", ""},
      {"a 204 after a failure", {{404, ""}, {204, ""}}, {}, ""},
      {"an invalid manifest is forgotten after a valid one", {{200, invalid}, {200, good}}, "0.12.0", ""},
      {"an invalid manifest is remembered", {{200, invalid}, {500, ""}}, {},
       "the `url` field was not set on the updater response"},
      {"a body that is no JSON fails at once", {{200, "<html>"}, {200, good}}, {},
       "the updater response is not valid JSON: [json.exception.parse_error.101] parse error at line 1, column 1: "
       "syntax error while parsing value - invalid literal; last read: '<'"},
      {"the only endpoint answers 404", {{404, "missing"}}, {}, "Could not fetch a valid release JSON from the remote"},
      {"no endpoint answers", {{0, "", true}, {0, "", true}}, {}, "Could not fetch a valid release JSON from the remote"},
      {"the platform entry is missing", {{200, other_platform}}, {},
       "the platform `linux-x86_64` was not found on the response `platforms` object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http_->answers.clear();
    http_->requests.clear();
    std::vector<std::string> endpoints;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      // Endpoint i gets origin a.example, b.example and so on by index.
      const std::string origin = std::string("https://") + char('a' + i) + ".example";
      endpoints.push_back(origin);
      http_->answers[origin + kQuery] = c.answers[i];
    }
    auto found = flow(endpoints).check();
    if (!c.error.empty()) {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error(), c.error);
    } else {
      ASSERT_TRUE(found) << found.error();
      ASSERT_EQ(found.value().has_value(), c.version.has_value());
      if (c.version) {
        EXPECT_EQ(found.value()->version.to_string(), *c.version);
      }
    }
  }
}

// Both settings errors come from check before any request is made.
TEST_F(UpdateFlowTest, SettingsErrorsFailTheCheck) {
  auto refused = flow({"http://u.example"}).check();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The configured updater endpoint must use a secure protocol like `https`.");
  auto empty = flow({}).check();
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "Updater does not have any endpoints set.");
  EXPECT_TRUE(http_->requests.empty());
}

TEST_F(UpdateFlowTest, InstallsANewerSignedPackageAndReportsProgress) {
  auto package = offer("0.12.0", release_comment("0.12.0"));
  auto found = flow({"https://u.example"}).check();
  ASSERT_TRUE(found && found.value()) << (found ? "no update" : found.error());
  EXPECT_EQ(found.value()->date, "2026-03-01T10:00:00Z");
  EXPECT_EQ(found.value()->notes, "New");
  EXPECT_EQ(found.value()->raw_json["version"], "0.12.0");

  std::vector<json> events;
  auto installed = flow({"https://u.example"}).download_and_install(*found.value(), [&](const json& e) { events.push_back(e); });
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(testing::read_bytes(install_ / "jotspark"), (std::vector<std::uint8_t>{'p', 'r', 'o', 'g', 'r', 'a', 'm', ' ', '0', '.', '1', '2', '.', '0'}));
  // ScriptedHttp sends the body in two chunks of (size + 1) / 2 and the rest. For example, a
  // 301-byte package gives Progress events of 151 and 150.
  const std::size_t half = (package.size() + 1) / 2;
  EXPECT_EQ(events, (std::vector<json>{
                        {{"event", "Started"}, {"data", {{"contentLength", package.size()}}}},
                        {{"event", "Progress"}, {"data", {{"chunkLength", half}}}},
                        {{"event", "Progress"}, {"data", {{"chunkLength", package.size() - half}}}},
                        {{"event", "Finished"}},
                    }));
  // The download is the last request, and its first header asks for octet-stream.
  const auto& download = http_->requests.back();
  EXPECT_EQ(download.first, "https://u.example/p.tar.gz");
  EXPECT_EQ(download.second[0], (std::pair<std::string, std::string>{"Accept", "application/octet-stream"}));
}

// Each leaves the installed folder byte-identical and nothing beside it.
TEST_F(UpdateFlowTest, RefusedPackagesChangeNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a tampered signature",
       [&] {
         offer("0.12.0", release_comment("0.12.0"));
         auto& body = http_->answers["https://u.example/p.tar.gz"].body;
         // Flipping the low bit of the middle byte after signing breaks the signature but leaves
         // the manifest intact.
         body[body.size() / 2] ^= 0x01;
       },
       "the update's signature does not match its data"},
      {"an older signed package replayed as a newer version",
       [&] { offer("0.12.0", release_comment("0.11.1")); },
       "the update signature is for version 0.11.1, not the offered 0.12.0"},
      {"a package signed for another platform",
       [&] { offer("0.12.0", release_comment("0.12.0", "darwin-aarch64")); },
       "the update signature is for the platform darwin-aarch64, not linux-x86_64"},
      {"a signature that names no release", [&] { offer("0.12.0", "timestamp:1 file:p.tar.gz"); },
       "the update signature does not name the release's version and platform"},
      {"a package with a .. entry",
       [&] { offer("0.12.0", release_comment("0.12.0"), {{Kind::File, "Jotspark/../../escape", "x"}}); },
       "the update package holds a path with `..`: `Jotspark/../../escape`"},
      {"a download answered 404",
       [&] {
         offer("0.12.0", release_comment("0.12.0"));
         // The manifest still points at the package URL, which now answers 404.
         http_->answers["https://u.example/p.tar.gz"] = {404, "gone"};
       },
       "Download request failed with status: `404 Not Found`"},
  };
  const auto before = snapshot(dir_.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto found = flow({"https://u.example"}).check();
    ASSERT_TRUE(found && found.value()) << (found ? "no update" : found.error());
    auto installed = flow({"https://u.example"}).download_and_install(*found.value(), {});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), c.error);
    EXPECT_EQ(snapshot(dir_.path()), before);
  }
}

// The executable sits in a folder with no install marker, so the install is refused before the
// package is downloaded.
TEST_F(UpdateFlowTest, AProgramOutsideAnInstalledFolderIsNotUpdated) {
  offer("0.12.0", release_comment("0.12.0"));
  const fs::path build_tree = dir_.path() / "build" / "shell";
  fs::create_directories(build_tree);
  auto updater = flow({"https://u.example"}, build_tree / "jotspark");
  auto found = updater.check();
  ASSERT_TRUE(found && found.value());
  auto installed = updater.download_and_install(*found.value(), {});
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().find("does not run from an installed folder"), std::string::npos) << installed.error();
  EXPECT_TRUE(fs::is_empty(build_tree));
  // No request may name the package URL, which proves the refusal came before the download.
  for (const auto& [url, headers] : http_->requests) EXPECT_NE(url, "https://u.example/p.tar.gz") << "the package was asked for";
}

}  // namespace
}  // namespace updater
