// The opener's validator answers for any text, however long, and admits only the four schemes.
#include <app_context/authorisation.hpp>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto url = fuzz::as_text(data, size);
  if (!app_context::is_openable_url(url)) return 0;
  FUZZ_CHECK(url.starts_with("mailto:") || url.starts_with("tel:") || url.starts_with("http://") ||
             url.starts_with("https://"));
  return 0;
}
