#pragma once
// Absolute URLs of the build settings ("http://127.0.0.1:1420").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app_context/parse_result.hpp"

namespace app_context {

struct Url {
  std::string text;    // as given
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 address keeps its brackets
  std::optional<std::uint16_t> port;
  std::string path;    // "/" when none is given; query and fragment included
};

ParseResult<Url> parse_url(std::string_view text);

}  // namespace app_context
