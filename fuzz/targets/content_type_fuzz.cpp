// The content type of any name and bytes is one of the table's non-empty types.
#include <app_context/content_type.hpp>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [name, bytes] = fuzz::split_line(fuzz::as_text(data, size));
  const auto type = app_context::content_type_for(name, bytes);
  FUZZ_CHECK(!type.empty());
  FUZZ_CHECK(type.find('/') != std::string_view::npos);
  return 0;
}
