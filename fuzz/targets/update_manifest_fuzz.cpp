// Update manifests: a manifest read from any JSON, written back as JSON, reads to the same
// manifest; its date is RFC 3339 and every package it offers has a URL that parses.
#include <update_manifest.hpp>

#include <app_context/url.hpp>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

namespace {

nlohmann::json package_json(const updater::PackageRef& package) {
  return {{"url", package.url}, {"signature", package.signature}};
}

// Builds the JSON that read_manifest is fed on the second pass: a single package's "url" and
// "signature" sit at the top level beside "version", while "platforms" maps each key to its own
// url/signature object.
nlohmann::json manifest_json(const updater::UpdateManifest& manifest) {
  nlohmann::json json = manifest.package ? package_json(*manifest.package) : nlohmann::json::object();
  json["version"] = manifest.version.to_string();
  if (manifest.notes) json["notes"] = *manifest.notes;
  if (manifest.pub_date) json["pub_date"] = *manifest.pub_date;
  if (manifest.platforms) {
    json["platforms"] = nlohmann::json::object();
    for (const auto& [key, package] : *manifest.platforms) json["platforms"][key] = package_json(package);
  }
  return json;
}

// Compares only the two fields that package_json writes, so the round trip is judged on exactly
// what was written.
bool same(const updater::PackageRef& a, const updater::PackageRef& b) {
  return a.url == b.url && a.signature == b.signature;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto json = nlohmann::json::parse(fuzz::as_text(data, size), nullptr, /*allow_exceptions=*/false);
  const auto manifest = updater::read_manifest(json);
  if (!manifest.ok()) return 0;
  const auto& m = manifest.value();
  if (m.pub_date) FUZZ_CHECK(updater::check_rfc3339(*m.pub_date).ok());
  // A manifest that reads carries exactly one of the two forms: a platform table or a top-level
  // package.
  FUZZ_CHECK(m.platforms.has_value() != m.package.has_value());
  if (m.package) FUZZ_CHECK(app_context::parse_url(m.package->url).ok());
  if (m.platforms)
    for (const auto& [key, package] : *m.platforms) {
      FUZZ_CHECK(app_context::parse_url(package.url).ok());
      // Every platform key must select its own entry through package_for, not just appear in the
      // table.
      const auto chosen = updater::package_for(m, key);
      FUZZ_CHECK(chosen.ok() && same(chosen.value(), package));
    }

  // Round trip: the manifest written back as JSON must read again, and to the same values.
  const auto again = updater::read_manifest(manifest_json(m));
  FUZZ_CHECK(again.ok());
  const auto& a = again.value();
  FUZZ_CHECK(a.version == m.version && a.notes == m.notes && a.pub_date == m.pub_date);
  FUZZ_CHECK(a.package.has_value() == m.package.has_value());
  if (m.package) FUZZ_CHECK(same(*a.package, *m.package));
  FUZZ_CHECK(a.platforms.has_value() == m.platforms.has_value());
  if (m.platforms) {
    // Equal sizes plus a successful at() for each original key mean both tables hold the same
    // keys; a missing key would make at() throw and end the run.
    FUZZ_CHECK(a.platforms->size() == m.platforms->size());
    for (const auto& [key, package] : *m.platforms) FUZZ_CHECK(same(a.platforms->at(key), package));
  }
  return 0;
}
