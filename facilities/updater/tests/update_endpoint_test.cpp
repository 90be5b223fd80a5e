/*
 * Checks the endpoint helpers: the build target this binary reports, placeholder substitution and
 * version encoding in endpoint URLs, and the https rule of read_updater_settings. Each case
 * expects an exact value or error text, and looped cases run under SCOPED_TRACE so a failure names
 * its input.
 */
#include <gtest/gtest.h>

#include "update_endpoint.hpp"

namespace updater {
namespace {

// unwrap is used because every version text here is valid.
app_context::Semver version(const char* text) { return app_context::parse_semver(text).unwrap(); }

TEST(UpdateEndpoint, ThisBuildIsLinuxOnX86_64) {
  const BuildTarget build = this_build_target();
  EXPECT_EQ(build.target, "linux");
  EXPECT_EQ(build.arch, "x86_64");
  // The platform key joins target and arch with a hyphen.
  EXPECT_EQ(build.platform_key(), "linux-x86_64");
}

TEST(UpdateEndpoint, SubstitutesEveryPlaceholderEncodedFormsFirst) {
  const BuildTarget build{"linux", "x86_64"};
  struct Case {
    const char* endpoint;
    const char* version;
    const char* url;
  };
  // The cases show that percent-encoded braces (%7B%7B…%7D%7D) are replaced as well, that a
  // repeated placeholder is replaced each time, and that a `+` in build metadata becomes %2B. An
  // endpoint with no placeholder comes back unchanged.
  const Case cases[] = {
      {"https://u.example/updates?target={{target}}&arch={{arch}}&currentVersion={{current_version}}", "0.11.2",
       "https://u.example/updates?target=linux&arch=x86_64&currentVersion=0.11.2"},
      {"https://u.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D", "0.11.2",
       "https://u.example/linux/x86_64/0.11.2"},
      {"https://u.example/{{target}}-{{target}}?v={{current_version}}", "1.0.0-beta.1",
       "https://u.example/linux-linux?v=1.0.0-beta.1"},
      {"https://u.example/?v={{current_version}}", "1.0.0+build.7", "https://u.example/?v=1.0.0%2Bbuild.7"},
      {"https://u.example/fixed", "0.11.2", "https://u.example/fixed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    auto url = substitute_endpoint(c.endpoint, build, version(c.version));
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url.value(), c.url);
  }
}

// Only control bytes, `+` and bytes of 0x80 and above are encoded, in upper-case hex. Tab becomes
// %09, DEL becomes %7F, and each UTF-8 byte of é is encoded on its own. URL delimiters such as / ?
// & = pass through.
TEST(UpdateEndpoint, VersionEncodingTouchesOnlyControlsPlusAndNonAscii) {
  EXPECT_EQ(encode_version("1.2.3-rc.1"), "1.2.3-rc.1");
  EXPECT_EQ(encode_version("1+a"), "1%2Ba");
  EXPECT_EQ(encode_version("a\tb\x7f"), "a%09b%7F");
  EXPECT_EQ(encode_version("\xc3\xa9"), "%C3%A9");
  EXPECT_EQ(encode_version("a/b?c&d=e"), "a/b?c&d=e");
}

TEST(UpdateEndpoint, AResultThatIsNoUrlFailsTheCheck) {
  // The space in the host makes the substituted text fail URL parsing.
  auto url = substitute_endpoint("https://bad host/{{target}}", {"linux", "x86_64"}, version("0.11.2"));
  ASSERT_FALSE(url);
  EXPECT_NE(url.error().find("is not a valid URL"), std::string::npos) << url.error();
}

TEST(UpdateEndpoint, SettingsAcceptOnlyHttpsEndpoints) {
  struct Case {
    nlohmann::ordered_json endpoints;
    const char* error;  // nullptr: accepted
  };
  const char* insecure = "The configured updater endpoint must use a secure protocol like `https`.";
  // An empty list passes here, and UpdateFlow::check refuses it later. The scheme is compared
  // without case, one http endpoint among https ones rejects the whole list, and text with no
  // scheme gets the same insecure message.
  const Case cases[] = {
      {{"https://u.example/updates"}, nullptr},
      {nlohmann::ordered_json::array(), nullptr},
      {{"http://u.example/updates"}, insecure},
      {{"https://u.example/a", "http://127.0.0.1:1/b"}, insecure},
      {{"HTTPS://u.example/updates"}, nullptr},
      {{"ftp://u.example/updates"}, insecure},
      {{"not a url"}, insecure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoints.dump());
    // The pubkey value is a dummy, since only the endpoints are judged here.
    auto read = read_updater_settings({{"endpoints", c.endpoints}, {"pubkey", "key"}});
    if (c.error) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), c.error);
    } else {
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(read.value().endpoints.size(), c.endpoints.size());
    }
  }
}

}  // namespace
}  // namespace updater
