/*
 * Tests OpenerFacility on the fake platform with a launcher that records each URL and answers a
 * preset outcome. The tests cover which URLs the command admits, its argument errors and launch
 * failures, and the external-link handler, including how it hides query and fragment on standard
 * error. They also check that pages get the link-click script.
 */
#include "opener.hpp"

#include <gtest/gtest.h>
#include <webshell_testing/test_app.hpp>

namespace opener {
namespace {

using nlohmann::json;
using webshell::testing::PageAnswer;
using webshell::testing::TestApp;

// The program's context on the fake platform with the facility, whose launcher records and answers
// with `outcome`.
struct OpenerOnFakePlatform {
  // opened is declared before test, so it exists when the launcher built here uses this; the
  // object must therefore stay where it was made.
  explicit OpenerOnFakePlatform(webshell::Result<void> outcome = {}) : test(build(std::move(outcome))) { test.start(); }

  TestApp build(webshell::Result<void> outcome) {
    webshell::AppBuilder builder;
    // done is called at once, inside the launch, with the preset outcome.
    builder.add_facility(std::make_unique<OpenerFacility>([this, outcome](const std::string& url, auto done) {
      opened.push_back(url);
      done(outcome);
    }));
    return webshell::testing::build_app_with_context(std::move(builder), app_context::build_app_context());
  }

  PageAnswer open(json args) {
    // The reply arrives only once the platform's pending work is drained; an answer still missing
    // after that fails the test and yields a default PageAnswer.
    auto answer = test.window("main").invoke("opener|open_url", std::move(args));
    test.platform->drain();
    EXPECT_TRUE(answer->has_value());
    return answer->value_or(PageAnswer{});
  }

  std::vector<std::string> opened;
  TestApp test;
};

TEST(OpenUrl, OpensWhatTheValidatorAdmitsAndNothingElse) {
  struct Case {
    std::string url;
    bool opens;
  };
  // Each case gets a fresh opener, so opened holds at most that case's URL; a leading space, an
  // empty string or a scheme with no host or address is refused with the URL echoed in the error.
  for (const auto& c : std::vector<Case>{
           {"https://127.0.0.1:54321/auth/v1/authorize?provider=notion", true},
           {"http://example.test/a", true},
           {"mailto:someone@example.test", true},
           {"tel:0123456", true},
           {"file:///etc/passwd", false},
           {"javascript:alert(1)", false},
           {"ftp://example.test/", false},
           {"https://", false},
           {"https:///no-host", false},
           {"mailto:", false},
           {"", false},
           {" https://example.test", false},
       }) {
    OpenerOnFakePlatform opener;
    const PageAnswer answer = opener.open({{"url", c.url}});
    EXPECT_EQ(answer.ok, c.opens) << c.url;
    if (c.opens) {
      EXPECT_EQ(opener.opened, std::vector<std::string>{c.url});
      EXPECT_EQ(answer.value, json(nullptr));
    } else {
      EXPECT_TRUE(opener.opened.empty()) << c.url;
      EXPECT_EQ(answer.error, "Not allowed to open url " + c.url);
    }
  }
}

TEST(OpenUrl, FailsOnBadArgumentsAChosenProgramOrAFailedLaunch) {
  struct Case {
    json args;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {json::object(), "invalid args: `url` must be a string"},
           {{{"url", 7}}, "invalid args: `url` must be a string"},
           {{{"url", "https://example.test"}, {"with", "/bin/sh"}}, "opening with a chosen program is not supported"},
       }) {
    OpenerOnFakePlatform opener;
    const PageAnswer answer = opener.open(c.args);
    EXPECT_FALSE(answer.ok) << c.args;
    EXPECT_EQ(answer.error, c.error);
    EXPECT_TRUE(opener.opened.empty());
  }

  // A null `with` counts as not given, so the URL opens.
  OpenerOnFakePlatform explicit_default;
  EXPECT_TRUE(explicit_default.open({{"url", "https://example.test"}, {"with", nullptr}}).ok);

  // The launcher's error text reaches the page unchanged.
  OpenerOnFakePlatform failing(webshell::make_error("no application handles https"));
  const PageAnswer answer = failing.open({{"url", "https://example.test"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "no application handles https");
}

TEST(OpenUrl, AForeignLinkThePageWouldFollowIsOpenedInstead) {
  OpenerOnFakePlatform opener;
  using Kind = webshell::NavigationRequest::Kind;
  auto& main = opener.test.window("main");
  // request_navigation returns false for all three, so the view follows none; only the clicked
  // https link reaches the launcher, while the file link and the load do not.
  EXPECT_FALSE(main.request_navigation("https://example.test/clicked", Kind::LinkClick));
  EXPECT_FALSE(main.request_navigation("file:///etc/passwd", Kind::LinkClick));
  EXPECT_FALSE(main.request_navigation("https://example.test/scripted", Kind::Load));
  opener.test.platform->drain();
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://example.test/clicked"});
}

TEST(OpenUrl, AForeignLinkThatCannotBeOpenedIsReportedWithoutItsQueryOrFragment) {
  OpenerOnFakePlatform failing(webshell::make_error("Failed to open \u201chttps://example.test/c?token=secret#f\u201d"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(failing.test.window("main").request_navigation("https://example.test/c?token=secret#f",
                                                               webshell::NavigationRequest::Kind::LinkClick));
  failing.test.platform->drain();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "opener: cannot open https://example.test/c\u2026: Failed to open \u201chttps://example.test/c\u2026\u201d\n");
  EXPECT_EQ(failing.opened, std::vector<std::string>{"https://example.test/c?token=secret#f"});
}

// The script must appear among the main window's page scripts exactly as link_click_script()
// returns it.
TEST(OpenUrl, EveryPageGetsTheLinkClickScript) {
  OpenerOnFakePlatform opener;
  const auto& scripts = opener.test.window("main").spec.page_scripts;
  EXPECT_NE(std::find(scripts.begin(), scripts.end(), std::string(link_click_script())), scripts.end());
}

}  // namespace
}  // namespace opener
