// The second-launch line's list notation of any arguments (split at NUL) is one line of valid
// UTF-8 in brackets: nothing a peer hands over can break the line or the terminal.
#include "handlers.hpp"

#include <app_context/utf8.hpp>

#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments;
  std::string_view rest = fuzz::as_text(data, size);
  for (auto at = rest.find('\0'); at != std::string_view::npos; at = rest.find('\0')) {
    arguments.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  arguments.emplace_back(rest);
  const std::string list = app::list_notation(arguments);
  FUZZ_CHECK(list.front() == '[' && list.back() == ']');
  FUZZ_CHECK(list.find_first_of(std::string_view("\n\r\0\x1b", 4)) == std::string::npos);
  FUZZ_CHECK(app_context::to_valid_utf8(list) == list);
  return 0;
}
