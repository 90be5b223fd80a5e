/*
 * Turns the updater settings into a list of https endpoint templates plus a public key, and builds
 * a check URL from a template by filling in the target, the architecture and the percent-encoded
 * current version. this_build_target fixes the target and arch at compile time.
 * substitute_endpoint refuses a result that does not parse as a URL.
 */
#include "update_endpoint.hpp"

#include <app_context/url.hpp>

namespace updater {
namespace {

using webshell::make_error;

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again and the loop ends.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A URL that fails to parse counts as not https.
bool is_https(std::string_view url) {
  auto parsed = app_context::parse_url(url);
  return parsed.ok() && parsed.value().scheme == "https";
}

}  // namespace

BuildTarget this_build_target() {
#if defined(__linux__)
  const char* target = "linux";
#elif defined(__APPLE__)
  const char* target = "darwin";
#elif defined(_WIN32)
  const char* target = "windows";
#else
#error "unknown build target"
#endif
#if defined(__x86_64__)
  const char* arch = "x86_64";
#elif defined(__aarch64__)
  const char* arch = "aarch64";
#else
#error "unknown processor architecture"
#endif
  return {target, arch};
}

// A missing `endpoints` key gives an empty list rather than an error here; check() refuses an
// empty list later. `pubkey` must be present and a string.
webshell::Result<UpdaterSettings> read_updater_settings(const nlohmann::ordered_json& settings) {
  UpdaterSettings read;
  auto endpoints = settings.find("endpoints");
  if (endpoints != settings.end()) {
    if (!endpoints->is_array()) return make_error("invalid updater settings: `endpoints` must be a list");
    for (const auto& endpoint : *endpoints) {
      if (!endpoint.is_string()) return make_error("invalid updater settings: an endpoint must be a URL");
      const auto text = endpoint.get<std::string>();
      if (!is_https(text)) return make_error("The configured updater endpoint must use a secure protocol like `https`.");
      read.endpoints.push_back(text);
    }
  }
  auto pubkey = settings.find("pubkey");
  if (pubkey == settings.end() || !pubkey->is_string()) {
    return make_error("invalid updater settings: `pubkey` must be set");
  }
  read.pubkey = pubkey->get<std::string>();
  return read;
}

std::string encode_version(std::string_view version) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : version) {
    const auto byte = static_cast<unsigned char>(c);
    // Example: "1.0.0+build" becomes "1.0.0%2Bbuild", so the plus sign is not read as a space in a
    // query string.
    if (byte < 0x20 || byte == 0x7f || byte >= 0x80 || c == '+') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

webshell::Result<std::string> substitute_endpoint(std::string_view endpoint_template, const BuildTarget& build,
                                                  const app_context::Semver& current_version) {
  const std::string version = encode_version(current_version.to_string());
  std::string url(endpoint_template);
  // The percent-encoded placeholders are replaced first, for templates whose braces were already
  // encoded.
  replace_all(url, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(url, "%7B%7Btarget%7D%7D", build.target);
  replace_all(url, "%7B%7Barch%7D%7D", build.arch);
  replace_all(url, "{{current_version}}", version);
  replace_all(url, "{{target}}", build.target);
  replace_all(url, "{{arch}}", build.arch);
  auto parsed = app_context::parse_url(url);
  if (!parsed.ok()) return make_error("the update endpoint `" + url + "` is not a valid URL: " + parsed.error());
  return url;
}

}  // namespace updater
