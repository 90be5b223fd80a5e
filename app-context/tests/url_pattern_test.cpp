#include "app_context/url_pattern.hpp"

#include <gtest/gtest.h>

namespace app_context {
namespace {

TEST(UrlPattern, OriginWithStarMatchesEveryPathOnThatOriginOnly) {
  struct Case {
    std::string_view url;
    bool matches;
  };
  const auto pattern = UrlPattern::parse("http://127.0.0.1:54321/*");
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  const Case cases[] = {
      {"http://127.0.0.1:54321/", true},
      {"http://127.0.0.1:54321", true},
      {"http://127.0.0.1:54321/https://api.notion.com/v1/pages", true},
      {"http://127.0.0.1:54321/v1/search?query=a#frag", true},
      {"HTTP://127.0.0.1:54321/x", true},
      {"https://127.0.0.1:54321/x", false},
      {"http://127.0.0.1:54322/x", false},
      {"http://127.0.0.1/x", false},
      {"http://127.0.0.2:54321/x", false},
      {"http://localhost:54321/x", false},
      {"http://127.0.0.1:54321.evil.example/x", false},
      {"http://127.0.0.1:54321@evil.example/x", false},
      {"http://evil.example@127.0.0.1:54321/x", false},
      {"http://127.0.0.1:54321\\@evil.example/x", false},
      {"http://127.0.0.1:54321 /x", false},
      {"//127.0.0.1:54321/x", false},
      {"/x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pattern.value().matches(c.url), c.matches) << c.url;
}

TEST(UrlPattern, PathPatternMustCoverThePath) {
  const auto pattern = UrlPattern::parse("https://proxy.example/v1/*");
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  EXPECT_TRUE(pattern.value().matches("https://proxy.example/v1/pages"));
  EXPECT_FALSE(pattern.value().matches("https://proxy.example/v2/pages"));
  EXPECT_FALSE(pattern.value().matches("https://proxy.example/"));
}

TEST(UrlPattern, RefusesPatternsThatDoNotParse) {
  for (const std::string_view text : {"", "/*", "127.0.0.1:54321/*", "http://:54321/*", "http://host:port/*",
                                      "http://host/[a"}) {
    EXPECT_FALSE(UrlPattern::parse(text).ok()) << text;
  }
}

}  // namespace
}  // namespace app_context
