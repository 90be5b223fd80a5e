// Any bytes a peer sends either decode to arguments that encode back to the same bytes, or are
// dropped as not UTF-8.
#include "single_instance_message.hpp"

#include <app_context/utf8.hpp>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = fuzz::as_text(data, size);
  const auto arguments = single_instance::decode_message(bytes);
  if (!arguments) {
    FUZZ_CHECK(app_context::to_valid_utf8(bytes) != bytes);
    return 0;
  }
  FUZZ_CHECK(single_instance::encode_message(*arguments) == bytes);
  return 0;
}
