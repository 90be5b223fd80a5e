#pragma once
// The update server's answer: the JSON manifest of the offered release.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <app_context/semver.hpp>
#include <webshell/result.hpp>

namespace updater {

struct PackageRef {
  std::string url;
  std::string signature;  // base64 of a minisign signature file
};

struct UpdateManifest {
  app_context::Semver version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::map<std::string, PackageRef>> platforms;
  std::optional<PackageRef> package;  // the top-level url and signature, when `platforms` is absent
};

// Reads a manifest from parsed JSON; the error text names the faulty field.
webshell::Result<UpdateManifest> read_manifest(const nlohmann::json& json);

// The package meant for the platform key: its `platforms` entry, else the top-level one.
webshell::Result<PackageRef> package_for(const UpdateManifest& manifest, std::string_view platform_key);

// Checks RFC 3339 date-time text ("2026-01-31T12:00:00Z", "...T12:00:00.5+02:00"); the error
// says what is wrong.
webshell::Result<void> check_rfc3339(std::string_view text);

// Parses a version text after dropping its leading lowercase "v"s.
webshell::Result<app_context::Semver> parse_offered_version(std::string_view text);

}  // namespace updater
