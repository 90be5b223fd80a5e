// A version that parses prints back to a text that parses to the same version, and the order is
// reflexive.
#include <app_context/semver.hpp>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [first, second] = fuzz::split_line(fuzz::as_text(data, size));
  const auto a = app_context::parse_semver(first);
  if (!a.ok()) return 0;
  const auto again = app_context::parse_semver(a.value().to_string());
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again.value() == a.value());
  FUZZ_CHECK((a.value() <=> a.value()) == std::strong_ordering::equal);
  const auto b = app_context::parse_semver(second);
  if (b.ok()) FUZZ_CHECK((a.value() <=> b.value()) == 0 ? a.value() == b.value() : !(a.value() == b.value()));
  return 0;
}
