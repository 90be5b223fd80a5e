#pragma once
// Reading a bridge call's arguments, with errors that name the argument.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <webshell/result.hpp>

namespace webshell::detail {

inline Result<std::string> string_arg(const nlohmann::json& args, std::string_view key) {
  auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end() || !it->is_string()) {
    return make_error("invalid args: `" + std::string(key) + "` must be a string");
  }
  return it->get<std::string>();
}

inline Result<int64_t> integer_arg(const nlohmann::json& args, std::string_view key) {
  auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end() || !it->is_number_integer()) {
    return make_error("invalid args: `" + std::string(key) + "` must be an integer");
  }
  return it->get<int64_t>();
}

// The argument's value, or null when it is absent.
inline nlohmann::json optional_arg(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nlohmann::json(nullptr) : *it;
}

}  // namespace webshell::detail
