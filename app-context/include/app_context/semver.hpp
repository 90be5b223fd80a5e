#pragma once
// Semantic versions: "MAJOR.MINOR.PATCH[-PRE][+BUILD]".
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "app_context/parse_result.hpp"

namespace app_context {

struct Semver {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // dot-separated identifiers without the "-", empty when absent
  std::string build;  // dot-separated identifiers without the "+", empty when absent

  // Major, minor, patch as numbers; then the pre-release part (a release sorts above its
  // pre-releases); then build metadata, so that only identical texts compare equal.
  std::strong_ordering operator<=>(const Semver& other) const;
  bool operator==(const Semver& other) const = default;

  std::string to_string() const;
};

ParseResult<Semver> parse_semver(std::string_view text);

}  // namespace app_context
