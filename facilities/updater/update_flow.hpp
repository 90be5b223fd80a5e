#pragma once
// The update check against the server's endpoints and the download, verification and install of
// the offered package.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <app_context/semver.hpp>
#include <webshell/result.hpp>

#include "http_client.hpp"
#include "package_unpack.hpp"
#include "update_endpoint.hpp"
#include "update_manifest.hpp"

namespace updater {

struct UpdateEnvironment {
  std::shared_ptr<HttpClient> http;
  std::filesystem::path executable;  // canonical path of the running program, taken at start
  app_context::Semver current_version;
  BuildTarget build = this_build_target();
  HttpLimits check_limits{.max_body_bytes = 1 << 20};
  HttpLimits download_limits{.max_body_bytes = std::uint64_t{256} << 20};
  UnpackLimits unpack_limits;
};

// An update the server offers: what the check found and the package it points at.
struct PendingUpdate {
  app_context::Semver version;
  std::optional<std::string> date;
  std::optional<std::string> notes;
  nlohmann::json raw_json;
  PackageRef package;
};

// A download's progress: {"event": "Started", "data": {"contentLength": n|null}} with the first
// chunk, {"event": "Progress", "data": {"chunkLength": n}} per chunk, {"event": "Finished"}.
using ProgressSink = std::function<void(const nlohmann::json& event)>;

class UpdateFlow {
 public:
  // `settings`: the facility's settings object (endpoints and pubkey).
  UpdateFlow(nlohmann::ordered_json settings, UpdateEnvironment environment);

  // The newer release the server offers, or none.
  webshell::Result<std::optional<PendingUpdate>> check() const;

  // Downloads the package, verifies it and replaces the installed folder with it.
  webshell::Result<void> download_and_install(const PendingUpdate& update, const ProgressSink& progress) const;

  const UpdateEnvironment& environment() const { return environment_; }

 private:
  webshell::Result<std::vector<std::uint8_t>> download(const PendingUpdate& update, const ProgressSink& progress) const;

  nlohmann::ordered_json settings_;
  UpdateEnvironment environment_;
};

// The trusted comment binds a signature to its release: it must name the offered version and
// this build's platform key ("version:0.12.0 platform:linux-x86_64" among its words).
webshell::Result<void> check_signed_release(std::string_view trusted_comment, const app_context::Semver& version,
                                            std::string_view platform_key);

}  // namespace updater
