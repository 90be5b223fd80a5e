#include <locale>
#include <regex>
#include <string>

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
      {"https://x-", true},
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
      {"https://x\ny", false},                // "." matches no line terminator
      {"https://x\ry", false},
      {"https://xy\n", true},                 // the match need not reach the end
      {"https://x\ty", true},
      {"", false},
  };
  for (const auto& [url, openable] : cases) EXPECT_EQ(is_openable_url(url), openable) << url;
}

// The expression itself, as a reference for short texts (it overflows the stack on long ones).
bool matches_expression(const std::string& url) {
  static const std::regex expression = [] {
    std::regex re;
    re.imbue(std::locale::classic());
    re.assign(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)", std::regex::ECMAScript);
    return re;
  }();
  return std::regex_search(url, expression);
}

TEST(IsOpenableUrl, AcceptsExactlyWhatTheExpressionAccepts) {
  // Every prefix (and near misses) followed by every text of up to three characters drawn from
  // the kinds the expression tells apart.
  const std::string prefixes[] = {"", "mailto:", "mailto", "tel:", "http://", "https://", "https:/", "httpss://", "Tel:"};
  const std::string alphabet[] = {"a", "Z", "7", "_", "-", "/", ":", " ", "\t", "\n", "\r", std::string(1, '\0'),
                                  "\xc3\xa9"};
  std::vector<std::string> tails = {""};
  for (std::size_t from = 0, length = 0; length < 3; ++length) {
    const std::size_t to = tails.size();
    for (std::size_t i = from; i < to; ++i) {
      for (const auto& c : alphabet) tails.push_back(tails[i] + c);
    }
    from = to;
  }
  for (const auto& prefix : prefixes) {
    for (const auto& tail : tails) {
      const std::string url = prefix + tail;
      ASSERT_EQ(is_openable_url(url), matches_expression(url)) << testing::PrintToString(url);
    }
  }
}

TEST(IsOpenableUrl, LongAddressesNeedNoDeepStack) {
  // A long link in a note reaches the check on the main thread when clicked.
  EXPECT_TRUE(is_openable_url("https://" + std::string(30000, 'a') + "/" + std::string(100000, 'b')));
  EXPECT_FALSE(is_openable_url("https://" + std::string(1, '\n') + std::string(30000, 'a')));
}

}  // namespace
}  // namespace app_context
