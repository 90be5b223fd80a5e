/*
 * Tests read_manifest, package_for, check_rfc3339 and parse_offered_version using tables of cases.
 * Each case either parses and has its version and chosen package URL compared, or fails and has
 * its refusal text compared word for word. The manifest cases always ask for the package of the
 * key linux-x86_64, so a `platforms` object with that key decides the URL. SCOPED_TRACE labels
 * each failure with its case, and an ASSERT stops a case before value() is read from a failed
 * result.
 */
#include <gtest/gtest.h>

#include "update_manifest.hpp"

namespace updater {
namespace {

using nlohmann::json;

// A package object with both fields a platform entry needs. It is used as the only entry of a
// `platforms` object whose key is not the one looked up.
const json kPackage = {{"url", "https://u.example/p.tar.gz"}, {"signature", "c2ln"}};

// Every case must read and yield the expected URL for linux-x86_64. The cases show that `name` can
// stand in for `version`, that leading lowercase v's are stripped, and that well-formed fields
// outside the checked ones are ignored.
TEST(UpdateManifest, AcceptedFormsAndThePackageChosenForThisPlatform) {
  struct Case {
    const char* name;
    json manifest;
    const char* version;
    const char* url;
  };
  // In the platforms case, the top-level url is passed over for the linux-x86_64 entry, and the
  // darwin-aarch64 entry is never chosen.
  const Case cases[] = {
      {"top-level package", {{"version", "0.12.0"}, {"url", "https://u.example/a"}, {"signature", "s"}}, "0.12.0",
       "https://u.example/a"},
      {"`name` for the version", {{"name", "0.12.0"}, {"url", "https://u.example/a"}, {"signature", "s"}}, "0.12.0",
       "https://u.example/a"},
      {"leading v's dropped", {{"version", "vvv1.0.0-rc.1"}, {"url", "https://u.example/a"}, {"signature", "s"}},
       "1.0.0-rc.1", "https://u.example/a"},
      {"platforms win over the top level",
       {{"version", "0.12.0"},
        {"url", "https://u.example/top"},
        {"signature", "s"},
        {"platforms",
         {{"darwin-aarch64", {{"url", "https://u.example/mac"}, {"signature", "m"}}},
          {"linux-x86_64", {{"url", "https://u.example/linux"}, {"signature", "l"}}}}}},
       "0.12.0", "https://u.example/linux"},
      {"notes, dates and unknown fields",
       {{"version", "0.12.0"},
        {"notes", "Fixes"},
        {"pub_date", "2028-02-29T23:59:60.123+05:30"},
        {"extra", {1, 2}},
        {"url", "https://u.example/a"},
        {"signature", "s"}},
       "0.12.0", "https://u.example/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto manifest = read_manifest(c.manifest);
    // ASSERT rather than EXPECT, so value() is never read from a failed result; error() carries
    // the reason into the failure message.
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest.value().version.to_string(), c.version);
    auto package = package_for(manifest.value(), "linux-x86_64");
    ASSERT_TRUE(package) << package.error();
    EXPECT_EQ(package.value().url, c.url);
  }
}

// Refusal texts are matched exactly, so rewording a message breaks this table. Each text names the
// field and says whether its type or its value was wrong.
TEST(UpdateManifest, EveryRefusalNamesItsField) {
  struct Case {
    json manifest;
    std::string error;
  };
  // "1.0" fails inside the semver parser for lack of a patch number. An uppercase V is not
  // stripped the way lowercase v is, so it fails at the major number. A platform entry without url
  // is reported with its platform key, and the last case is a top-level array instead of an
  // object.
  const Case cases[] = {
      {{{"url", "https://u.example/a"}, {"signature", "s"}}, "the `version` field was not set on the updater response"},
      {{{"version", 12}, {"url", "https://u.example/a"}, {"signature", "s"}},
       "invalid type for `version`: expected a string"},
      {{{"version", "1.0"}, {"url", "https://u.example/a"}, {"signature", "s"}},
       "invalid value for `version`: unexpected end of input while parsing patch version number"},
      {{{"version", "V1.0.0"}, {"url", "https://u.example/a"}, {"signature", "s"}},
       "invalid value for `version`: unexpected character 'V' while parsing major version number"},
      {{{"version", "1.0.0"}, {"signature", "s"}}, "the `url` field was not set on the updater response"},
      {{{"version", "1.0.0"}, {"url", "https://u.example/a"}}, "the `signature` field was not set on the updater response"},
      {{{"version", "1.0.0"}, {"url", "no-url"}, {"signature", "s"}}, "invalid value for `url`: relative URL without a base"},
      {{{"version", "1.0.0"}, {"notes", 3}, {"url", "https://u.example/a"}, {"signature", "s"}},
       "invalid type for `notes`: expected a string"},
      {{{"version", "1.0.0"}, {"pub_date", "yesterday"}, {"url", "https://u.example/a"}, {"signature", "s"}},
       "invalid value for `pub_date`: the date is not of the form YYYY-MM-DD"},
      {{{"version", "1.0.0"}, {"platforms", {{"linux-x86_64", {{"signature", "s"}}}}}},
       "the `url` field was not set on the updater response for the platform `linux-x86_64`"},
      {{{"version", "1.0.0"}, {"platforms", {{"linux-x86_64", "x"}}}},
       "invalid type for `platforms`: the entry `linux-x86_64` is no object"},
      {{{"version", "1.0.0"}, {"platforms", {1}}}, "invalid type for `platforms`: expected an object"},
      {json::array({1}), "invalid type: the updater response must be a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest.dump());
    auto manifest = read_manifest(c.manifest);
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error(), c.error);
  }
}

// A manifest with only a darwin-aarch64 entry still reads. The failure comes from package_for,
// because the platform lookup happens only when a package is asked for.
TEST(UpdateManifest, AMissingPlatformEntryIsNamed) {
  auto manifest = read_manifest({{"version", "1.0.0"}, {"platforms", {{"darwin-aarch64", kPackage}}}});
  ASSERT_TRUE(manifest) << manifest.error();
  auto package = package_for(manifest.value(), "linux-x86_64");
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error(), "the platform `linux-x86_64` was not found on the response `platforms` object");
}

// check_rfc3339 accepts lowercase t and z, a fractional second and a numeric offset, and it checks
// the calendar, allowing February 29 only in a leap year. Each rejection is matched by its exact
// reason.
TEST(UpdateManifest, PublicationDatesFollowRfc3339) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: valid
  };
  // Month 13, hour 24, missing seconds, a missing offset, a dot with no digits, an offset without
  // its colon, trailing text and a two-digit year each get their own reason.
  const Case cases[] = {
      {"2026-01-31T12:00:00Z", nullptr},
      {"2026-01-31t12:00:00z", nullptr},
      {"2026-01-31T12:00:00.5-08:00", nullptr},
      {"2024-02-29T00:00:00Z", nullptr},
      {"2025-02-29T00:00:00Z", "the day is out of range"},
      {"2026-13-01T00:00:00Z", "the month is out of range"},
      {"2026-01-31", "the time is missing"},
      {"2026-01-31T24:00:00Z", "the time is out of range"},
      {"2026-01-31T12:00Z", "the time is not of the form HH:MM:SS"},
      {"2026-01-31T12:00:00", "the UTC offset is missing"},
      {"2026-01-31T12:00:00.Z", "the fraction of a second has no digits"},
      {"2026-01-31T12:00:00+0100", "the UTC offset is not of the form +HH:MM"},
      {"2026-01-31T12:00:00Z trailing", "unexpected text after the date-time"},
      {"26-01-31T12:00:00Z", "the date is not of the form YYYY-MM-DD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto checked = check_rfc3339(c.text);
    if (c.error) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), c.error);
    } else {
      EXPECT_TRUE(checked) << checked.error();
    }
  }
}

// Only a strictly higher offered version is an update.
TEST(UpdateManifest, OfferedVersionsOrderBySemanticVersioning) {
  struct Case {
    const char* offered;
    const char* running;
    bool newer;
  };
  // A numeric prerelease identifier compares as a number (rc.10 over rc.9) and other identifiers
  // compare as text (rc over beta). A longer identifier list wins when the shared part is equal,
  // and a numeric identifier ranks below an alphanumeric one. A release outranks its own
  // prerelease. The last three cases show build metadata taking part in the order: +build.2 is
  // higher than +build.1, and a version with metadata is higher than the same version without it.
  const Case cases[] = {
      {"0.11.3", "0.11.2", true},
      {"v0.12.0", "0.11.2", true},
      {"vv0.12.0", "0.11.2", true},
      {"0.11.2", "0.11.2", false},
      {"v0.11.2", "0.11.2", false},
      {"0.11.1", "0.11.2", false},
      {"0.11.10", "0.11.9", true},
      {"1.0.0", "0.99.99", true},
      {"0.12.0-rc.1", "0.11.2", true},
      {"0.11.2-rc.1", "0.11.2", false},
      {"0.11.2", "0.11.2-rc.1", true},
      {"0.11.2-rc.2", "0.11.2-rc.1", true},
      {"0.11.2-rc.10", "0.11.2-rc.9", true},
      {"0.11.2-rc.1", "0.11.2-beta.2", true},
      {"0.11.2-alpha.1", "0.11.2-alpha", true},
      {"0.11.2-1", "0.11.2-alpha", false},
      {"0.11.2+build.2", "0.11.2+build.1", true},
      {"0.11.2+build.1", "0.11.2", true},
      {"0.11.2", "0.11.2+build.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.offered) + " over " + c.running);
    auto offered = parse_offered_version(c.offered);
    ASSERT_TRUE(offered) << offered.error();
    // The offered side goes through parse_offered_version, which strips leading v's. The running
    // side goes through app_context::parse_semver, so a running string such as "v0.11.2" could not
    // appear in this table.
    EXPECT_EQ(offered.value() > app_context::parse_semver(c.running).unwrap(), c.newer);
  }
}

}  // namespace
}  // namespace updater
