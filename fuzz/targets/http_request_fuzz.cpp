// A page's request config of any JSON: one that is accepted has a method and header names that are
// HTTP tokens (the method in capitals), header values without line breaks or NULs, every header
// the page gave in its order, and the body the page gave; nothing can add a header line or a
// second request.
#include <http_request.hpp>

#include <string>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

namespace {

bool is_token(std::string_view text) {
  return !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                 "0123456789!#$%&'*+-.^_`|~") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto config = nlohmann::json::parse(fuzz::as_text(data, size), nullptr, /*allow_exceptions=*/false);
  const auto spec = http::parse_client_config(config);
  if (!spec.ok()) return 0;
  const auto& s = spec.value();
  FUZZ_CHECK(is_token(s.method));
  FUZZ_CHECK(s.method.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos);
  FUZZ_CHECK(s.url == config.at("url").get<std::string>());

  http::Headers given;
  if (const auto headers = config.find("headers"); headers != config.end() && headers->is_object()) {
    for (const auto& [name, value] : headers->items()) given.emplace_back(name, value.get<std::string>());
  } else if (headers != config.end() && headers->is_array()) {
    for (const auto& pair : *headers) given.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  FUZZ_CHECK(s.headers == given);
  for (const auto& [name, value] : s.headers) {
    FUZZ_CHECK(is_token(name));
    FUZZ_CHECK(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
  }

  const auto body = config.find("data");
  FUZZ_CHECK(s.body.has_value() == (body != config.end() && !body->is_null()));
  if (s.body && body->is_string()) FUZZ_CHECK(*s.body == body->get<std::string>());
  if (s.body && body->is_array()) {
    FUZZ_CHECK(s.body->size() == body->size());
    for (std::size_t i = 0; i < body->size(); ++i)
      FUZZ_CHECK(static_cast<unsigned char>((*s.body)[i]) == (*body)[i].get<std::int64_t>());
  }
  return 0;
}
