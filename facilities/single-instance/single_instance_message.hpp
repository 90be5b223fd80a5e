#pragma once
// What travels over the single-instance channel: a new copy's arguments joined by NUL bytes, one
// message per connection, ended by closing it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace single_instance {

// "<directory>/<identifier with every '-' and '.' turned into '_'>_si.sock".
std::string socket_path(std::string_view directory, std::string_view app_identifier);

// The arguments joined by single NUL bytes, with none before the first or after the last.
std::string encode_message(const std::vector<std::string>& arguments);

// The argument list of a received message; nothing when the bytes are not valid UTF-8.
// Every NUL splits, so empty pieces stay (an empty message gives one empty text).
std::optional<std::vector<std::string>> decode_message(std::string_view bytes);

}  // namespace single_instance
