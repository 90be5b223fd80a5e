// URL patterns of the HTTP scope: a parsed pattern checks any URL without crashing, and a URL that
// does not parse is never matched.
#include <app_context/url.hpp>
#include <app_context/url_pattern.hpp>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [pattern_text, url] = fuzz::split_line(fuzz::as_text(data, size));
  const auto pattern = app_context::UrlPattern::parse(pattern_text);
  const auto parsed = app_context::parse_url(url);
  if (!pattern.ok()) return 0;
  if (pattern.value().matches(url)) FUZZ_CHECK(parsed.ok());
  return 0;
}
