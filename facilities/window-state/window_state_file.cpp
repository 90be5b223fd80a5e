/*
 * Converts the label-to-geometry map to and from JSON text, and reads and writes that text as a
 * file. format_records fixes the text: a two-space-indented object whose members hold the ten
 * fields in struct order. parse_records accepts any layout, but anything wrong gives an empty map
 * for the whole text: bad JSON, a repeated member, a missing field, or a value of the wrong kind
 * or range. read_records turns a read failure into an empty map. write_records creates the folder
 * and hands the text to durable_file::replace_file, returning a message that names the step that
 * failed.
 */
#include "window_state_file.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include <durable_file.hpp>

namespace window_state {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Parses `text`; nlohmann keeps the last of repeated members, so they are watched for and a text
// that repeats one parses as nothing.
json parse_without_repeats(std::string_view text) {
  // Holds one set of member names per open object, innermost last, so the same name in two
  // different objects is not a repeat.
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) open_objects.emplace_back();
    if (event == json::parse_event_t::object_end) open_objects.pop_back();
    // Key events come only inside an object, so back() has an element.
    if (event == json::parse_event_t::key && !open_objects.back().insert(parsed.get<std::string>()).second) {
      repeated = true;
    }
    return true;
  };
  // Without exceptions, a syntax error or trailing text yields a discarded value, which
  // parse_records then refuses as not an object.
  json parsed = json::parse(text, watch, /*allow_exceptions=*/false);
  return repeated ? json(json::value_t::discarded) : parsed;
}

// nlohmann keeps non-negative integers as unsigned and negative ones as signed, so each kind is
// checked against Int's range, while floats, strings and booleans fail. For example, 4294967296
// fails for uint32_t, and -1 fails for width because it is below the minimum 0.
template <class Int>
bool read_integer(const json& record, const char* name, Int& out) {
  const auto& value = record.at(name);
  if (value.is_number_unsigned()) {
    const auto n = value.get<uint64_t>();
    // Values up to UINT64_MAX are compared as unsigned, without passing through int64_t.
    if (n > static_cast<uint64_t>(std::numeric_limits<Int>::max())) return false;
    out = static_cast<Int>(n);
    return true;
  }
  if (value.is_number_integer()) {
    const auto n = value.get<int64_t>();
    if (n < static_cast<int64_t>(std::numeric_limits<Int>::min()) ||
        n > static_cast<int64_t>(std::numeric_limits<Int>::max())) {
      return false;
    }
    out = static_cast<Int>(n);
    return true;
  }
  return false;
}

bool read_bool(const json& record, const char* name, bool& out) {
  const auto& value = record.at(name);
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

// All ten names are checked first because at() would throw on a missing one. Extra members are
// never looked at.
std::optional<WindowGeometry> read_record(const json& record) {
  if (!record.is_object()) return std::nullopt;
  for (const char* name : {"width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated",
                           "fullscreen"}) {
    if (!record.contains(name)) return std::nullopt;
  }
  WindowGeometry g;
  const bool ok = read_integer(record, "width", g.width) && read_integer(record, "height", g.height) &&
                  read_integer(record, "x", g.x) && read_integer(record, "y", g.y) &&
                  read_integer(record, "prev_x", g.prev_x) && read_integer(record, "prev_y", g.prev_y) &&
                  read_bool(record, "maximized", g.maximized) && read_bool(record, "visible", g.visible) &&
                  read_bool(record, "decorated", g.decorated) && read_bool(record, "fullscreen", g.fullscreen);
  if (!ok) return std::nullopt;
  return g;
}

std::string system_error(const std::string& what, const std::filesystem::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

std::optional<std::filesystem::path> app_config_folder(std::string_view app_identifier) {
  std::filesystem::path base;
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME, and a relative HOME counts as
  // unset.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    base = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / std::string(app_identifier);
}

std::string format_records(const Records& records) {
  ordered_json out = ordered_json::object();
  for (const auto& [label, g] : records) {
    out[label] = ordered_json{{"width", g.width},         {"height", g.height},       {"x", g.x},
                              {"y", g.y},                 {"prev_x", g.prev_x},       {"prev_y", g.prev_y},
                              {"maximized", g.maximized}, {"visible", g.visible},     {"decorated", g.decorated},
                              {"fullscreen", g.fullscreen}};
  }
  // With ensure_ascii false, labels keep their UTF-8 as it is. Invalid UTF-8 in a label is
  // replaced instead of throwing.
  return out.dump(2, ' ', false, json::error_handler_t::replace);
}

Records parse_records(std::string_view text) {
  const json parsed = parse_without_repeats(text);
  // A discarded parse result is not an object, so it ends here too.
  if (!parsed.is_object()) return {};
  Records records;
  for (const auto& [label, value] : parsed.items()) {
    auto record = read_record(value);
    // One bad record returns an empty map, dropping the records already read.
    if (!record) return {};
    records.emplace(label, *record);
  }
  return records;
}

Records read_records(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  // A failure partway through reading gives no records rather than parsing part of the text.
  if (in.bad()) return {};
  return parse_records(text.str());
}

webshell::Result<void> write_records(const std::filesystem::path& file, const Records& records) {
  const auto folder = file.parent_path();
  std::error_code error;
  // 0777 before the process's file-creation mask.
  std::filesystem::create_directories(folder, error);
  // A parent path that exists as a file fails here, with the folder named in the message.
  if (error) return webshell::make_error("cannot create the folder " + folder.string() + ": " + error.message());
  if (auto failed = durable_file::replace_file(file, format_records(records))) {
    return webshell::make_error(system_error(failed->what, failed->path, failed->error));
  }
  return {};
}

}  // namespace window_state
