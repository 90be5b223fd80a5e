/*
 * Builds the per-application socket path and converts argument lists to NUL-joined messages and
 * back, so decode_message undoes encode_message.
 */
#include "single_instance_message.hpp"

#include <app_context/utf8.hpp>

namespace single_instance {

std::string socket_path(std::string_view directory, std::string_view app_identifier) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path += '/';
  // Only '-' and '.' are replaced; every other character, '/' included, is copied as it is.
  for (char c : app_identifier) path += (c == '-' || c == '.') ? '_' : c;
  return path + "_si.sock";
}

std::string encode_message(const std::vector<std::string>& arguments) {
  std::string message;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) message += '\0';
    message += arguments[i];
  }
  return message;
}

std::optional<std::vector<std::string>> decode_message(std::string_view bytes) {
  // A message is rejected whole if to_valid_utf8 would change any byte of it.
  if (app_context::to_valid_utf8(bytes) != bytes) return std::nullopt;
  std::vector<std::string> arguments;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = bytes.find('\0', start);
    // With no NUL left, end is npos and substr keeps the rest: "a\0b" gives "a", then "b".
    arguments.emplace_back(bytes.substr(start, end - start));
    if (end == std::string_view::npos) return arguments;
    start = end + 1;
  }
}

}  // namespace single_instance
