// Window-label patterns: parsing never crashes, a parsed pattern keeps its text, and matching any
// label terminates. A pattern without special characters matches exactly itself.
#include <app_context/wildcard_pattern.hpp>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [pattern_text, label] = fuzz::split_line(fuzz::as_text(data, size));
  const auto pattern = app_context::WildcardPattern::parse(pattern_text);
  if (!pattern.ok()) return 0;
  FUZZ_CHECK(pattern.value().text() == pattern_text);
  const bool matched = pattern.value().matches(label);
  if (pattern_text.find_first_of("*?[") == std::string_view::npos)
    FUZZ_CHECK(matched == (label == pattern_text));
  return 0;
}
