/*
 * Tests how the URL-scheme facility filters launch arguments and reads its schemes from the
 * configuration. Through a running test app it also tests deep_link|get_current and the
 * second-launch observer. RunningCopy builds the app from the program's own configuration record
 * together with a facility given chosen launch arguments, and it keeps that facility's observer so
 * tests can simulate later launches.
 */
#include "url_scheme.hpp"

#include <gtest/gtest.h>
#include <webshell_testing/test_app.hpp>

namespace url_scheme {
namespace {

using nlohmann::json;
using webshell::testing::TestApp;
using Texts = std::vector<std::string>;

// A link of the program's scheme with a fragment, used as the typical launch argument.
const std::string kCallback = "jotspark://notion.login-callback#access_token=a&refresh_token=b&provider_token=c";

TEST(SchemeUrls, PicksTheArgumentsOfTheSchemeAfterTheProgramPath) {
  struct Case {
    Texts arguments;
    Texts expected;
  };
  // The cases show several rules. The first argument is always skipped, even when it is a scheme
  // URL. Case does not matter, and a bare "jotspark:" counts. Similar schemes, a path with a later
  // colon and a leading colon do not match, and the matches keep their order.
  for (const auto& c : std::vector<Case>{
           {{"/usr/bin/jotspark"}, {}},
           {{"/usr/bin/jotspark", kCallback}, {kCallback}},
           {{"jotspark://as-program-path"}, {}},
           {{"jotspark", "--flag", "https://example.com", "jotspark:", "JotSpark://Upper", "mailto:a@b"},
            {"jotspark:", "JotSpark://Upper"}},
           {{"jotspark", "jotsparkx://other", "x-jotspark://other", "jotspark", "/tmp/jotspark:file", ":jotspark"}, {}},
           {{"jotspark", "jotspark://first", "jotspark://second"}, {"jotspark://first", "jotspark://second"}},
       }) {
    EXPECT_EQ(scheme_urls(c.arguments, {"jotspark"}), c.expected) << testing::PrintToString(c.arguments);
  }
}

TEST(ConfiguredSchemes, ComeFromTheConfigurationRecord) {
  // The build's configuration record lists the single scheme "jotspark".
  EXPECT_EQ(configured_schemes(app_context::build_app_context().config.facilitySettings), Texts{"jotspark"});

  struct Case {
    const char* settings;
    Texts expected;
  };
  // A missing, null or non-object `desktop`, or `schemes` that is not an array, yields no schemes.
  // In an array, non-strings are skipped and strings are lowercased.
  for (const auto& c : std::vector<Case>{
           {R"({})", {}},
           {R"({"deep_link": null})", {}},
           {R"({"deep_link": {"desktop": []}})", {}},
           {R"({"deep_link": {"desktop": {"schemes": "jotspark"}}})", {}},
           {R"({"deep_link": {"desktop": {"schemes": ["JotSpark", 7, "other"]}}})", {"jotspark", "other"}},
       }) {
    const auto parsed = nlohmann::ordered_json::parse(c.settings);
    app_context::FacilitySettings settings;
    for (const auto& [key, value] : parsed.items()) settings[key] = value;
    EXPECT_EQ(configured_schemes(settings), c.expected) << c.settings;
  }
}

// The program's configuration on the fake platform, "main" loaded, with the facility.
struct RunningCopy {
  // `observer` is declared before `test`, so it already exists when build assigns it during
  // `test`'s initialisation.
  explicit RunningCopy(Texts launch_arguments) : test(build(std::move(launch_arguments))) { test.start(); }

  TestApp build(Texts launch_arguments) {
    auto facility = std::make_unique<UrlSchemeFacility>(std::move(launch_arguments));
    observer = facility->second_launch_observer();
    webshell::AppBuilder builder;
    builder.add_facility(std::move(facility));
    return webshell::testing::build_app_with_context(std::move(builder), app_context::build_app_context());
  }

  // Drains the fake platform so the queued answer is delivered before it is read. When no answer
  // arrives, the check fails and null is returned.
  json call(const std::string& cmd, json args = json::object()) {
    auto answer = test.window("main").invoke(cmd, std::move(args));
    test.platform->drain();
    EXPECT_TRUE(answer->has_value() && (*answer)->ok) << cmd;
    return answer->has_value() ? (*answer)->value : json();
  }

  SecondLaunchObserver observer;
  TestApp test;
};

TEST(GetCurrent, IsNullWithoutALinkAndTheLinksOfTheLaunchOtherwise) {
  EXPECT_EQ(RunningCopy({"/usr/bin/jotspark"}).call("deep_link|get_current"), json(nullptr));
  // Arguments without the scheme leave get_current at null rather than an empty list.
  EXPECT_EQ(RunningCopy({"/usr/bin/jotspark", "--x", "https://a.test"}).call("deep_link|get_current"), json(nullptr));
  EXPECT_EQ(RunningCopy({"/usr/bin/jotspark", kCallback}).call("deep_link|get_current"), json({kCallback}));
}

TEST(SecondLaunch, ItsLinksReachEveryPageAsDeepLinkOpenedAndBecomeTheHeldList) {
  RunningCopy copy({"/usr/bin/jotspark"});
  // Two listeners, one for any target and one for the "main" window, each get their own delivery
  // with their handler id.
  copy.call("event|listen", {{"event", "DeepLinkOpened"}, {"target", {{"kind", "Any"}}}, {"handler", 1}});
  copy.call("event|listen",
            {{"event", "DeepLinkOpened"}, {"target", {{"kind", "WebviewWindow"}, {"label", "main"}}}, {"handler", 2}});

  // A plain second start brings no link: nothing is sent and nothing held.
  copy.observer(*copy.test.app, {"/usr/bin/jotspark"});
  // A URL of another scheme counts as no link at all.
  copy.observer(*copy.test.app, {"/usr/bin/jotspark", "https://not.ours"});
  copy.test.platform->drain();
  EXPECT_TRUE(copy.test.platform->window("main")->delivered.empty());
  EXPECT_EQ(copy.call("deep_link|get_current"), json(nullptr));

  // "--x" is dropped, and the two links arrive in their order.
  copy.observer(*copy.test.app, {"/usr/bin/jotspark", kCallback, "--x", "jotspark://second"});
  copy.test.platform->drain();
  const json urls = {kCallback, "jotspark://second"};
  EXPECT_EQ(copy.test.platform->window("main")->delivered,
            (std::vector<json>{{{"event", "DeepLinkOpened"}, {"id", 1}, {"payload", urls}},
                               {{"event", "DeepLinkOpened"}, {"id", 2}, {"payload", urls}}}));
  EXPECT_EQ(copy.call("deep_link|get_current"), urls);
}

TEST(SecondLaunch, IsPassedOnFromAnyThread) {
  RunningCopy copy({"/usr/bin/jotspark"});
  // The observer only posts to the main thread, so the drain below is needed before the list is
  // visible.
  std::thread listener([&] { copy.observer(*copy.test.app, {"jotspark", kCallback}); });
  listener.join();
  copy.test.platform->drain();
  EXPECT_EQ(copy.call("deep_link|get_current"), json({kCallback}));
}

}  // namespace
}  // namespace url_scheme
