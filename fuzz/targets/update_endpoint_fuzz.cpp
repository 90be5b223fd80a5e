// Update endpoints: the first line is a URL template, the second the running version. A check URL
// that comes out parses and holds no placeholder, plain or percent-encoded; a template without
// braces comes out unchanged. The encoded version is printable ASCII without "+".
#include <update_endpoint.hpp>

#include <app_context/url.hpp>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [endpoint, version_text] = fuzz::split_line(fuzz::as_text(data, size));
  const std::string encoded = updater::encode_version(version_text);
  for (const char c : encoded) FUZZ_CHECK(c >= 0x20 && c < 0x7F && c != '+');

  const auto version = app_context::parse_semver(version_text);
  const auto current = version.ok() ? version.value() : app_context::parse_semver("1.0.0").value();
  const auto url = updater::substitute_endpoint(endpoint, {"linux", "x86_64"}, current);
  if (!url.ok()) return 0;
  FUZZ_CHECK(app_context::parse_url(url.value()).ok());
  for (const std::string_view name : {"current_version", "target", "arch"}) {
    FUZZ_CHECK(url.value().find("{{" + std::string(name) + "}}") == std::string::npos);
    FUZZ_CHECK(url.value().find("%7B%7B" + std::string(name) + "%7D%7D") == std::string::npos);
  }
  if (endpoint.find("{{") == std::string_view::npos && endpoint.find("%7B%7B") == std::string_view::npos)
    FUZZ_CHECK(url.value() == endpoint);
  return 0;
}
