#include "app_context/semver.hpp"

#include <gtest/gtest.h>

namespace {

using app_context::parse_semver;
using app_context::Semver;

struct Valid {
  const char* text;
  Semver expected;
};

TEST(ParseSemver, ReadsEveryPart) {
  const Valid cases[] = {
      {"0.11.2", {0, 11, 2, "", ""}},
      {"1.2.3-alpha.1", {1, 2, 3, "alpha.1", ""}},
      {"1.2.3+build.005", {1, 2, 3, "", "build.005"}},
      {"1.0.0-0A.is.legal+exp.sha.5114f85", {1, 0, 0, "0A.is.legal", "exp.sha.5114f85"}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_semver(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed.value(), c.expected) << c.text;
    EXPECT_EQ(parsed.value().to_string(), c.text);
  }
}

struct Invalid {
  const char* text;
  const char* error;  // a part of the message
};

TEST(ParseSemver, RefusesMalformedTextSayingWhy) {
  const Invalid cases[] = {
      {"", "empty string"},
      {"1", "unexpected end of input while parsing minor"},
      {"1.2", "unexpected end of input while parsing patch"},
      {"1.2.", "unexpected end of input while parsing patch"},
      {"v1.2.3", "unexpected character 'v' while parsing major"},
      {" 1.2.3", "unexpected character ' '"},
      {"1.2.3 ", "unexpected character ' ' after patch"},
      {"01.2.3", "invalid leading zero in major"},
      {"1.02.3", "invalid leading zero in minor"},
      {"1.2.3-01", "invalid leading zero in pre-release"},
      {"1.2.3-", "empty identifier segment in pre-release"},
      {"1.2.3-a..b", "empty identifier segment in pre-release"},
      {"1.2.3+", "empty identifier segment in build"},
      {"1.2.3-a+b+c", "unexpected character '+' while parsing build"},
      {"1.2.3-a_b", "unexpected character '_' while parsing pre-release"},
      {"1.2.3.4", "unexpected character '.' after patch"},
      {"18446744073709551616.0.0", "exceeds"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_semver(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_NE(parsed.error().find(c.error), std::string::npos) << c.text << ": " << parsed.error();
  }
}

TEST(ParseSemver, UnwrapOfAFailureThrowsTheStartFailureMessage) {
  try {
    parse_semver("1.x.0").unwrap();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("called `Result::unwrap()` on an `Err` value: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("minor"), std::string::npos) << e.what();
  }
}

Semver v(const char* text) { return parse_semver(text).unwrap(); }

// Each version sorts strictly below the next.
TEST(SemverOrder, FollowsPrecedenceRulesThenBuildMetadata) {
  const char* ascending[] = {
      "0.9.9",      "0.11.1",      "0.11.2-0",     "0.11.2-2",     "0.11.2-10",  "0.11.2-alpha", "0.11.2-alpha.1",
      "0.11.2-alpha.beta", "0.11.2-beta", "0.11.2-beta.2", "0.11.2-beta.11", "0.11.2-rc.1", "0.11.2",
      "0.11.2+1",   "0.11.2+01",   "0.11.2+2",     "0.11.2+2.a",   "0.11.2+a",   "0.12.0",       "1.0.0",
      "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i])) << ascending[i + 1] << " > " << ascending[i];
  }
  EXPECT_EQ(v("0.11.2-rc.1+b") <=> v("0.11.2-rc.1+b"), std::strong_ordering::equal);
}

}  // namespace
