/*
 * Turns the update server's JSON answer into an UpdateManifest, checking each field and naming it
 * in any error text. read_manifest takes the version from `version`, or from `name` when `version`
 * is absent, and strips leading "v"s before parsing it. It reads the optional `notes` and the
 * optional `pub_date`, which must pass a hand-written RFC 3339 check. It then fills either the
 * per-platform map or the single top-level package, never both. package_for later picks from
 * whichever of the two read_manifest filled.
 */
#include "update_manifest.hpp"

#include <app_context/url.hpp>

namespace updater {
namespace {

using webshell::make_error;

// Reads exactly `count` decimal digits starting at `at` into `value`, for example "2026-01-31" at
// 0 with count 4 gives 2026. Returns false when the text is too short or holds a non-digit, and
// the length test comes first so the loop never indexes past the text.
bool digits_at(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  // `month` must be 1 to 12 because it indexes kDays as month - 1. check_rfc3339 tests that range
  // before calling.
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// A missing field and a JSON null both give an empty optional. Only a present value that is not a
// string is an error, and the error names the field.
webshell::Result<std::optional<std::string>> optional_text(const nlohmann::json& json, const char* field) {
  auto it = json.find(field);
  if (it == json.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return make_error(std::string("invalid type for `") + field + "`: expected a string");
  return std::optional<std::string>(it->get<std::string>());
}

// `where` is appended to every message: it is empty for the top-level package and " for the
// platform `key`" for a `platforms` entry. Both fields are required, but only `url` must also
// parse as a URL.
webshell::Result<PackageRef> read_package(const nlohmann::json& json, const std::string& where) {
  auto url = optional_text(json, "url");
  if (!url) return make_error(url.error());
  if (!url.value()) return make_error("the `url` field was not set on the updater response" + where);
  if (auto parsed = app_context::parse_url(*url.value()); !parsed.ok()) {
    return make_error("invalid value for `url`" + where + ": " + parsed.error());
  }
  auto signature = optional_text(json, "signature");
  if (!signature) return make_error(signature.error());
  if (!signature.value()) return make_error("the `signature` field was not set on the updater response" + where);
  return PackageRef{*url.value(), *signature.value()};
}

}  // namespace

webshell::Result<void> check_rfc3339(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
  int year, month, day, hour, minute, second;
  // The size tests must come before each text[i] read of a separator, since digits_at guards only
  // its own digits. Example: "2026-02-29" parses here, then fails at the day check because 2026 is
  // not a leap year.
  if (!digits_at(text, 0, 4, year) || text.size() < 5 || text[4] != '-' || !digits_at(text, 5, 2, month) ||
      text.size() < 8 || text[7] != '-' || !digits_at(text, 8, 2, day)) {
    return make_error("the date is not of the form YYYY-MM-DD");
  }
  if (month < 1 || month > 12) return make_error("the month is out of range");
  if (day < 1 || day > days_in_month(year, month)) return make_error("the day is out of range");
  // Accepts a lowercase 't' as well as 'T' between the date and the time.
  if (text.size() < 11 || (text[10] != 'T' && text[10] != 't')) return make_error("the time is missing");
  if (!digits_at(text, 11, 2, hour) || text.size() < 14 || text[13] != ':' || !digits_at(text, 14, 2, minute) ||
      text.size() < 17 || text[16] != ':' || !digits_at(text, 17, 2, second)) {
    return make_error("the time is not of the form HH:MM:SS");
  }
  // A second of 60 is let through so that a leap second passes.
  if (hour > 23 || minute > 59 || second > 60) return make_error("the time is out of range");
  // Index 19 is just past "YYYY-MM-DDTHH:MM:SS". The optional fraction may have any number of
  // digits but needs at least one, so "12:00:00.Z" is rejected.
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    std::size_t first = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return make_error("the fraction of a second has no digits");
  }
  if (at >= text.size()) return make_error("the UTC offset is missing");
  if (text[at] == 'Z' || text[at] == 'z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    int offset_hour, offset_minute;
    // The test on at + 3 guards the colon read, while digits_at guards the four digits. For
    // example, "+02:00" consumes six characters, which explains the later at += 6.
    if (!digits_at(text, at + 1, 2, offset_hour) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !digits_at(text, at + 4, 2, offset_minute)) {
      return make_error("the UTC offset is not of the form +HH:MM");
    }
    if (offset_hour > 23 || offset_minute > 59) return make_error("the UTC offset is out of range");
    at += 6;
  } else {
    return make_error("the UTC offset is missing");
  }
  // Rejects anything after the offset, such as a trailing space.
  if (at != text.size()) return make_error("unexpected text after the date-time");
  return {};
}

webshell::Result<app_context::Semver> parse_offered_version(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  auto parsed = app_context::parse_semver(text);
  if (!parsed.ok()) return make_error(parsed.error());
  return parsed.value();
}

webshell::Result<UpdateManifest> read_manifest(const nlohmann::json& json) {
  if (!json.is_object()) return make_error("invalid type: the updater response must be a JSON object");
  UpdateManifest manifest;

  // `name` is consulted only when `version` is absent. A `version` of the wrong type is an error
  // even if `name` is valid.
  auto version_field = json.find("version");
  if (version_field == json.end()) version_field = json.find("name");
  if (version_field == json.end()) return make_error("the `version` field was not set on the updater response");
  if (!version_field->is_string()) return make_error("invalid type for `version`: expected a string");
  auto version = parse_offered_version(version_field->get<std::string>());
  if (!version) return make_error("invalid value for `version`: " + version.error());
  manifest.version = version.value();

  auto notes = optional_text(json, "notes");
  if (!notes) return make_error(notes.error());
  manifest.notes = notes.value();

  auto pub_date = optional_text(json, "pub_date");
  if (!pub_date) return make_error(pub_date.error());
  // pub_date is stored as the original text, and only after it passes the check.
  if (pub_date.value()) {
    if (auto valid = check_rfc3339(*pub_date.value()); !valid) {
      return make_error("invalid value for `pub_date`: " + valid.error());
    }
    manifest.pub_date = pub_date.value();
  }

  auto platforms = json.find("platforms");
  // A null `platforms` counts as absent. The top-level `url` and `signature` then become required.
  if (platforms != json.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return make_error("invalid type for `platforms`: expected an object");
    std::map<std::string, PackageRef> entries;
    for (const auto& [key, entry] : platforms->items()) {
      if (!entry.is_object()) return make_error("invalid type for `platforms`: the entry `" + key + "` is no object");
      auto package = read_package(entry, " for the platform `" + key + "`");
      if (!package) return make_error(package.error());
      entries.emplace(key, package.value());
    }
    manifest.platforms = std::move(entries);
  } else {
    auto package = read_package(json, "");
    if (!package) return make_error(package.error());
    manifest.package = package.value();
  }
  return manifest;
}

webshell::Result<PackageRef> package_for(const UpdateManifest& manifest, std::string_view platform_key) {
  // Relies on read_manifest's rule that `package` is set whenever `platforms` is not.
  if (!manifest.platforms) return *manifest.package;
  auto entry = manifest.platforms->find(std::string(platform_key));
  if (entry == manifest.platforms->end()) {
    return make_error("the platform `" + std::string(platform_key) +
                      "` was not found on the response `platforms` object");
  }
  return entry->second;
}

}  // namespace updater
