// The window-state file: records read from any text write back to a text that reads to the same
// records, and that text is what writing them again gives.
#include <window_state_file.hpp>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto records = window_state::parse_records(fuzz::as_text(data, size));
  const std::string written = window_state::format_records(records);
  const auto reread = window_state::parse_records(written);
  FUZZ_CHECK(reread == records);
  FUZZ_CHECK(window_state::format_records(reread) == written);
  return 0;
}
