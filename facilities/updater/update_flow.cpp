/*
 * Runs the update check and the install of an offered package. check() reads the settings, tries
 * each endpoint's substituted URL in turn, and makes a PendingUpdate from the first manifest that
 * reads when its version is higher than the running one. download_and_install() validates the key,
 * the signature and the installed folder, downloads with progress events, and verifies the
 * signature and its named release. Only after all of that does it unpack into the folder through
 * replace_bundle. Settings are kept as JSON and read again on every call.
 */
#include "update_flow.hpp"

#include <sstream>
#include <utility>

#include "bundle_install.hpp"
#include "minisign.hpp"

namespace updater {
namespace {

using webshell::make_error;
using Headers = std::vector<std::pair<std::string, std::string>>;

std::string user_agent(const app_context::Semver& version) { return "jotspark-updater/" + version.to_string(); }

bool is_success(long status) { return status >= 200 && status < 300; }

}  // namespace

// Each whitespace-separated word starting with version: or platform: sets its value, so a later
// word of the same kind overrides an earlier one. Example: "version:v0.12.0 platform:linux-x86_64"
// passes for an offered 0.12.0 on linux-x86_64, because the signed version goes through
// parse_offered_version, which drops the v.
webshell::Result<void> check_signed_release(std::string_view trusted_comment, const app_context::Semver& version,
                                            std::string_view platform_key) {
  std::optional<std::string> signed_version, signed_platform;
  std::istringstream words{std::string(trusted_comment)};
  for (std::string word; words >> word;) {
    if (word.starts_with("version:")) signed_version = word.substr(8);
    if (word.starts_with("platform:")) signed_platform = word.substr(9);
  }
  if (!signed_version || !signed_platform) {
    return make_error("the update signature does not name the release's version and platform");
  }
  auto parsed = parse_offered_version(*signed_version);
  if (!parsed || !(parsed.value() == version)) {
    return make_error("the update signature is for version " + *signed_version + ", not the offered " +
                      version.to_string());
  }
  if (*signed_platform != platform_key) {
    return make_error("the update signature is for the platform " + *signed_platform + ", not " +
                      std::string(platform_key));
  }
  return {};
}

UpdateFlow::UpdateFlow(nlohmann::ordered_json settings, UpdateEnvironment environment)
    : settings_(std::move(settings)), environment_(std::move(environment)) {}

webshell::Result<std::optional<PendingUpdate>> UpdateFlow::check() const {
  auto settings = read_updater_settings(settings_);
  if (!settings) return make_error(settings.error());
  if (settings.value().endpoints.empty()) return make_error("Updater does not have any endpoints set.");

  const Headers headers{{"Accept", "application/json"}, {"User-Agent", user_agent(environment_.current_version)}};
  std::optional<std::string> remembered_error;
  std::optional<nlohmann::json> raw;
  std::optional<UpdateManifest> manifest;
  // Endpoints are tried in order. A transport failure or a non-2xx status moves on, a 204 ends the
  // check with no update, and unparsable JSON ends it with an error. A manifest that fails to read
  // is remembered and the next endpoint is tried. Example: if the first endpoint sends a bad
  // manifest and the second answers 503, the check fails with the first endpoint's manifest error.
  for (const auto& endpoint : settings.value().endpoints) {
    auto url = substitute_endpoint(endpoint, environment_.build, environment_.current_version);
    if (!url) return make_error(url.error());
    auto response = environment_.http->get(url.value(), headers, environment_.check_limits, {});
    if (!response) continue;
    const long status = response.value().status;
    if (status == 204) return std::optional<PendingUpdate>{};
    if (!is_success(status)) continue;
    const auto& body = response.value().body;
    nlohmann::json json;
    try {
      json = nlohmann::json::parse(body.begin(), body.end());
    } catch (const nlohmann::json::parse_error& error) {
      return make_error(std::string("the updater response is not valid JSON: ") + error.what());
    }
    auto read = read_manifest(json);
    if (!read) {
      remembered_error = read.error();
      continue;
    }
    // A later good manifest clears an error remembered from an earlier endpoint.
    remembered_error.reset();
    raw = std::move(json);
    manifest = std::move(read.value());
    break;
  }
  if (remembered_error) return make_error(*remembered_error);
  // Reached when every endpoint failed at the transport or status level.
  if (!manifest) return make_error("Could not fetch a valid release JSON from the remote");

  // Only a strictly higher version is an update. An equal or lower one answers no update before
  // any platform package is looked up.
  if (!(manifest->version > environment_.current_version)) return std::optional<PendingUpdate>{};
  auto package = package_for(*manifest, environment_.build.platform_key());
  if (!package) return make_error(package.error());
  return std::optional<PendingUpdate>(
      PendingUpdate{manifest->version, manifest->pub_date, manifest->notes, std::move(*raw), package.value()});
}

webshell::Result<std::vector<std::uint8_t>> UpdateFlow::download(const PendingUpdate& update,
                                                                  const ProgressSink& progress) const {
  const Headers headers{{"Accept", "application/octet-stream"},
                        {"User-Agent", user_agent(environment_.current_version)}};
  // Progress goes out only for chunks of a 2xx response. Started goes out with the first such
  // chunk, carrying the length from the head or null. Example: a 2xx body in two chunks gives
  // Started, Progress, Progress, Finished, while a body with no chunks gives only Finished.
  bool started = false;
  HttpBodyObserver observer;
  std::optional<std::uint64_t> content_length;
  bool success_status = false;
  observer.on_head = [&](const HttpResponse& head) {
    content_length = head.content_length;
    success_status = is_success(head.status);
  };
  observer.on_chunk = [&](std::size_t chunk_length) {
    if (!success_status || !progress) return;
    if (!started) {
      started = true;
      progress({{"event", "Started"},
                {"data", {{"contentLength", content_length ? nlohmann::json(*content_length) : nlohmann::json()}}}});
    }
    progress({{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}});
  };
  auto response = environment_.http->get(update.package.url, headers, environment_.download_limits, observer);
  if (!response) return make_error(response.error());
  const long status = response.value().status;
  if (!is_success(status)) {
    return make_error("Download request failed with status: `" + std::to_string(status) + " " + reason_phrase(status) +
                      "`");
  }
  if (progress) progress({{"event", "Finished"}});
  return std::move(response.value().body);
}

webshell::Result<void> UpdateFlow::download_and_install(const PendingUpdate& update,
                                                        const ProgressSink& progress) const {
  auto settings = read_updater_settings(settings_);
  if (!settings) return make_error(settings.error());
  // The key and the signature are read before anything is downloaded: a bad one fails at once.
  auto key = parse_minisign_public_key(settings.value().pubkey);
  if (!key) return make_error(key.error());
  auto signature = parse_minisign_signature(update.package.signature);
  if (!signature) return make_error(signature.error());

  // A copy that no update may replace asks for no package.
  const auto bundle = bundle_folder_of(environment_.executable);
  // Fails before any download when the installed folder may not be replaced.
  if (auto installed = check_installed_folder(bundle); !installed) return installed;

  auto data = download(update, progress);
  if (!data) return make_error(data.error());
  // Both the byte check and the release check run before replace_bundle, so a package signed for
  // another version or platform is never unpacked.
  if (auto verified = verify_minisign(key.value(), signature.value(), data.value()); !verified) return verified;
  if (auto bound = check_signed_release(signature.value().trusted_comment, update.version,
                                        environment_.build.platform_key());
      !bound) {
    return bound;
  }
  const auto& unpack_limits = environment_.unpack_limits;
  // replace_bundle passes the callback a receiving folder. The lambda captures data and the limits
  // by reference, which is valid because the call completes within this frame.
  return replace_bundle(bundle, [&](const std::filesystem::path& receiving) {
    return unpack_package(data.value(), receiving, unpack_limits);
  });
}

}  // namespace updater
