/*
 * Turns the page's "clientConfig" JSON into a checked RequestSpec that perform can send. Only
 * `url` is required, and a null field counts the same as a missing one. Each field is checked as
 * it is read, and the first problem returns an "invalid args: " error, so no partly filled spec is
 * ever returned. Method and header names must be HTTP tokens, and header values may not hold CR,
 * LF or NUL.
 */
#include "http_request.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace http {
namespace {

// The HTTP token set is letters, digits and the listed symbols. Space and colon are outside it, so
// "X A" and "X:A" are refused, and CR and LF cannot enter a method or header name.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty string is not a token, so a method of "" is refused.
bool is_token(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char); }

// Values may be empty or hold spaces and tabs. Only the characters that could end the header line,
// or cut it short in C, are refused.
bool is_header_value(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

webshell::Error invalid(const std::string& what) { return webshell::make_error("invalid args: " + what); }

}  // namespace

webshell::Result<RequestSpec> parse_client_config(const nlohmann::json& config) {
  if (!config.is_object()) return invalid("`clientConfig` must be an object");
  RequestSpec spec;
  const auto url = config.find("url");
  if (url == config.end() || !url->is_string()) return invalid("`url` must be a string");
  spec.url = url->get<std::string>();

  if (const auto method = config.find("method"); method != config.end() && !method->is_null()) {
    // The type is checked before get_ref, which would throw on a value that is not a string.
    if (!method->is_string() || !is_token(method->get_ref<const std::string&>())) {
      return invalid("`method` must be an HTTP method");
    }
    spec.method = method->get<std::string>();
    // Upper-cases ASCII only, with no locale involved: "post" becomes "POST" and "m-search"
    // becomes "M-SEARCH". Other characters stay as they are.
    std::transform(spec.method.begin(), spec.method.end(), spec.method.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  }

  if (const auto headers = config.find("headers"); headers != config.end() && !headers->is_null()) {
    const auto add = [&spec](const std::string& name, const std::string& value) -> webshell::Result<void> {
      if (!is_token(name)) return invalid("header name `" + name + "` is not an HTTP token");
      if (!is_header_value(value)) return invalid("the value of header `" + name + "` holds a line break");
      spec.headers.emplace_back(name, value);
      return {};
    };
    // All shape errors share this one message. Only name and value problems get messages of their
    // own.
    const auto malformed = invalid("`headers` must be [name, value] pairs or a map of names to values");
    if (headers->is_object()) {
      // In the map form, each name appears once, and the pairs come in the object's iteration
      // order. The pairs form keeps duplicates and the page's order.
      for (const auto& [name, value] : headers->items()) {
        if (!value.is_string()) return malformed;
        if (auto added = add(name, value.get<std::string>()); !added) return webshell::make_error(added.error());
      }
    } else if (headers->is_array()) {
      for (const auto& pair : *headers) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return malformed;
        if (auto added = add(pair[0].get<std::string>(), pair[1].get<std::string>()); !added) {
          return webshell::make_error(added.error());
        }
      }
    } else {
      return malformed;
    }
  }

  if (const auto data = config.find("data"); data != config.end() && !data->is_null()) {
    if (data->is_string()) {
      spec.body = data->get<std::string>();
    } else if (data->is_array()) {
      std::string bytes;
      // Each array element gives exactly one byte.
      bytes.reserve(data->size());
      for (const auto& byte : *data) {
        // Only integers from 0 to 255 are accepted. For example, [104, 105, 0, 255] becomes the
        // four bytes "hi\0\xff", while 256, -1 or 1.5 fail the whole config.
        if (!byte.is_number_integer() || byte.get<std::int64_t>() < 0 || byte.get<std::int64_t>() > 255) {
          return invalid("`data` must be text or bytes");
        }
        bytes += static_cast<char>(byte.get<std::int64_t>());
      }
      spec.body = std::move(bytes);
    } else {
      return invalid("`data` must be text or bytes");
    }
  }

  if (const auto timeout = config.find("connectTimeout"); timeout != config.end() && !timeout->is_null()) {
    // Zero is accepted. Any value up to the uint32 maximum is kept here, and perform then caps it
    // at the facility's own connect limit.
    if (!timeout->is_number_integer() || timeout->get<std::int64_t>() < 0 ||
        timeout->get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      return invalid("`connectTimeout` must be a number of milliseconds");
    }
    spec.connect_timeout = std::chrono::milliseconds(timeout->get<std::int64_t>());
  }
  return spec;
}

}  // namespace http
