// No page leaves app://localhost; a followed foreign link goes to the external-link handler when
// the URL validator admits it.

#include <gtest/gtest.h>

#include <webshell_testing/test_app.hpp>

#include "core/navigation_policy.hpp"

namespace webshell::testing {
namespace {

using Kind = NavigationRequest::Kind;
using detail::judge_navigation;
using detail::NavigationVerdict;

TEST(NavigationPolicy, OnlyTheProgramsOwnPagesLoad) {
  const NavigationVerdict load{true, false}, open{false, true}, nothing{false, false};
  struct Case {
    std::string uri;
    Kind kind;
    NavigationVerdict verdict;
  } cases[] = {
      {"app://localhost", Kind::Load, load},
      {"app://localhost/settings?x=1#y", Kind::LinkClick, load},
      {"about:blank", Kind::Load, load},
      {"about:srcdoc", Kind::Load, load},
      // A script's or a frame's load of anything else goes nowhere.
      {"http://127.0.0.1:8000/", Kind::Load, nothing},
      {"https://example.test/", Kind::Load, nothing},
      {"app://localhost.example.test/", Kind::Load, nothing},
      {"app://other/", Kind::Load, nothing},
      {"data:text/html,<p>x", Kind::Load, nothing},
      {"file:///etc/passwd", Kind::Load, nothing},
      // A followed link elsewhere opens outside when the validator admits it.
      {"https://example.test/page", Kind::LinkClick, open},
      {"mailto:someone@example.test", Kind::LinkClick, open},
      {"https://example.test/page", Kind::NewWindow, open},
      {"file:///etc/passwd", Kind::LinkClick, nothing},
      {"javascript:alert(1)", Kind::NewWindow, nothing},
      {"app://other/", Kind::LinkClick, nothing},
      // The view never makes a window of its own, not even for its own pages.
      {"app://localhost/settings", Kind::NewWindow, nothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge_navigation({c.uri, c.kind}), c.verdict) << c.uri << " kind " << static_cast<int>(c.kind);
  }
}

TEST(NavigationPolicy, AFollowedForeignLinkReachesTheHandlerOnceAndThePageStays) {
  TestApp test = started_app();
  std::vector<std::string> opened;
  test.app->on_external_link([&](App&, const std::string& url) { opened.push_back(url); });
  auto& main = test.window("main");

  EXPECT_FALSE(main.request_navigation("https://example.test/a", Kind::LinkClick));
  EXPECT_FALSE(main.request_navigation("https://example.test/b", Kind::Load));
  EXPECT_FALSE(main.request_navigation("file:///etc/passwd", Kind::NewWindow));
  EXPECT_TRUE(opened.empty()) << "handed over on the loop, not inside the view's decision";
  test.platform->drain();
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.test/a"});
}

TEST(NavigationPolicy, WithoutAHandlerAForeignLinkGoesNowhere) {
  TestApp test = started_app();
  EXPECT_FALSE(test.window("main").request_navigation("https://example.test/a", Kind::LinkClick));
  test.platform->drain();
  EXPECT_TRUE(test.window("main").request_navigation("app://localhost/login", Kind::LinkClick));
}

}  // namespace
}  // namespace webshell::testing
