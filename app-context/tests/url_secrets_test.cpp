#include "app_context/url_secrets.hpp"

#include <gtest/gtest.h>

namespace app_context {
namespace {

TEST(UrlSecrets, EveryUrlInATextLosesItsQueryAndFragment) {
  struct Case {
    std::string_view text, shown;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"jotspark://notion.login-callback#access_token=a&refresh_token=b", "jotspark://notion.login-callback…"},
           {"https://example.test/a?b=c#d", "https://example.test/a…"},
           {"mailto:someone@example.test?subject=private", "mailto:someone@example.test…"},
           {"https://example.test/plain", "https://example.test/plain"},
           {"opener: cannot open https://example.test/?q=1: failed", "opener: cannot open https://example.test/… failed"},
           {"Failed to open \u201chttps://example.test/?q=secret\u201d: no handler",
            "Failed to open \u201chttps://example.test/…\u201d: no handler"},
           {"two \"x-a:b?c\" and 'https://h/#f' and <tel:1?x>", "two \"x-a:b…\" and 'https://h/…' and <tel:1…>"},
           {"first https://a/?1 then https://b/#2 end", "first https://a/… then https://b/… end"},
           {"a path /tmp/what?ever and a question? no URL", "a path /tmp/what?ever and a question? no URL"},
           {"", ""},
       }) {
    EXPECT_EQ(without_url_secrets(c.text), c.shown) << c.text;
  }
}

TEST(UrlSecrets, TheSecretOfAUrlStartsAtItsFirstQuestionMarkOrHash) {
  EXPECT_EQ(url_secret_start("jotspark://x.login-callback#a=b?c"), 27u);
  EXPECT_EQ(url_secret_start("https://h/p?q#f"), 11u);
  EXPECT_EQ(url_secret_start("https://h/p"), std::string_view::npos);
  EXPECT_EQ(url_secret_start("/a/path?with#marks"), std::string_view::npos);
  EXPECT_EQ(url_secret_start("two words?"), std::string_view::npos);
}

}  // namespace
}  // namespace app_context
