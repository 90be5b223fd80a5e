#include <gtest/gtest.h>

#include "app_context/authorisation.hpp"

namespace app_context {
namespace {

TEST(IsOpenableUrl, AcceptsOnlyWebMailAndPhoneAddresses) {
  const std::pair<std::string_view, bool> cases[] = {
      {"https://www.notion.so/profile", true},
      {"http://example.com", true},
      {"https://x", false},  // a word character and then at least one more
      {"https://xy", true},
      {"https://", false},
      {"https:///path", false},
      {"HTTPS://example.com", false},
      {"mailto:someone@example.com", true},
      {"mailto:", false},
      {"tel:+4912345", false},  // "+" is not a word character
      {"tel:0049123", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"javascript:alert(1)//\nhttps://example.com", false},
      {" https://example.com", false},
      {"ftp://example.com", false},
      {"jotspark://notion.login-callback", false},
      {"https://\xc3\xa9xample.com", false},  // \w is ASCII only
      {"", false},
  };
  for (const auto& [url, openable] : cases) EXPECT_EQ(is_openable_url(url), openable) << url;
}

}  // namespace
}  // namespace app_context
