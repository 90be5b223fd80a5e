// Accelerator texts: a text that parses names a key of the main-key table, its canonical form
// (modifiers, then the key's code) parses to the same accelerator, and letter case never changes
// what a text means.
#include <accelerator.hpp>
#include <main_keys.hpp>

#include <string>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

namespace {

std::string canonical(const global_shortcut::Accelerator& accelerator) {
  using namespace global_shortcut;
  std::string text;
  for (const auto& [bit, name] : {std::pair{kShift, "Shift"}, {kControl, "Control"}, {kAlt, "Alt"}, {kSuper, "Super"}})
    if (accelerator.modifiers & bit) text += std::string(name) + "+";
  return text + accelerator.key;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  const auto parsed = global_shortcut::parse_accelerator(text);
  const auto parsed_lowered = global_shortcut::parse_accelerator(lowered(text));
  FUZZ_CHECK(parsed.ok() == parsed_lowered.ok());
  if (!parsed.ok()) return 0;
  FUZZ_CHECK(parsed.value() == parsed_lowered.value());
  const auto* key = global_shortcut::main_key_by_code(parsed.value().key);
  FUZZ_CHECK(key != nullptr);
  FUZZ_CHECK(global_shortcut::find_main_key(parsed.value().key) == key);
  FUZZ_CHECK(key->position.empty() != key->keysym.empty());
  const auto again = global_shortcut::parse_accelerator(canonical(parsed.value()));
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again.value() == parsed.value());
  return 0;
}
