#pragma once
// The update facility's settings and the check URL built from an endpoint template.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <app_context/semver.hpp>
#include <webshell/result.hpp>

namespace updater {

// The build's operating system and processor as the update server knows them.
struct BuildTarget {
  std::string target;  // "linux"
  std::string arch;    // "x86_64"
  // "<target>-<arch>": the entry of a manifest's `platforms` meant for this build.
  std::string platform_key() const { return target + "-" + arch; }
};

BuildTarget this_build_target();

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // URL templates, every one https
  std::string pubkey;                  // base64 of a minisign public-key file
};

// Reads the facility's settings object; refuses an endpoint that is not https.
webshell::Result<UpdaterSettings> read_updater_settings(const nlohmann::ordered_json& settings);

// Percent-encodes control characters, "+" and non-ASCII bytes; keeps every other character.
std::string encode_version(std::string_view version);

// The template with its placeholders replaced (the percent-encoded forms first); fails when the
// result does not parse as a URL.
webshell::Result<std::string> substitute_endpoint(std::string_view endpoint_template, const BuildTarget& build,
                                                  const app_context::Semver& current_version);

}  // namespace updater
