// Any request URI maps to a file name that is valid UTF-8 (the look-up then falls back to
// "index.html" for a name of no file, the empty one included).
#include <app_context/page_path.hpp>
#include <app_context/utf8.hpp>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = app_context::page_name_from_uri(fuzz::as_text(data, size));
  FUZZ_CHECK(app_context::to_valid_utf8(name) == name);
  return 0;
}
