#include "app_context/url.hpp"

#include <gtest/gtest.h>

namespace {

using app_context::parse_url;

TEST(ParseUrl, SplitsAbsoluteUrls) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    std::optional<std::uint16_t> port;
    const char* path;
  };
  const Case cases[] = {
      {"http://127.0.0.1:1420", "http", "127.0.0.1", 1420, "/"},
      {"HTTPS://Example.COM/a/b?q=1#f", "https", "example.com", std::nullopt, "/a/b?q=1#f"},
      {"http://localhost:/x", "http", "localhost", std::nullopt, "/x"},
      {"http://[::1]:8080/", "http", "[::1]", 8080, "/"},
      {"app://localhost", "app", "localhost", std::nullopt, "/"},
      {"http://h:65535", "http", "h", 65535, "/"},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.text);
    ASSERT_TRUE(url.ok()) << c.text << ": " << url.error();
    EXPECT_EQ(url.value().text, c.text);
    EXPECT_EQ(url.value().scheme, c.scheme) << c.text;
    EXPECT_EQ(url.value().host, c.host) << c.text;
    EXPECT_EQ(url.value().port, c.port) << c.text;
    EXPECT_EQ(url.value().path, c.path) << c.text;
  }
}

TEST(ParseUrl, RefusesWhatIsNoAbsoluteUrlWithAHost) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "relative URL without a base"},
      {"127.0.0.1:1420", "relative URL without a base"},
      {"/index.html", "relative URL without a base"},
      {"1http://h", "relative URL without a base"},
      {"http:h", "URL has no host"},
      {"http://", "empty host"},
      {"http://:80", "empty host"},
      {"http://h:99999", "invalid port number"},
      {"http://h:8a", "invalid port number"},
      {"http://h:65536", "invalid port number"},
      {"http://bad host", "invalid character"},
      {"http://h\n", "invalid character"},
      {"http://ba^d", "invalid domain character"},
      {"http://user@h", "user info"},
      {"http://[::1", "invalid IPv6 address"},
      {"http://[::1]x", "invalid port number"},
  };
  for (const auto& [text, error] : cases) {
    auto url = parse_url(text);
    ASSERT_FALSE(url.ok()) << text;
    EXPECT_NE(url.error().find(error), std::string::npos) << text << ": " << url.error();
  }
}

}  // namespace
