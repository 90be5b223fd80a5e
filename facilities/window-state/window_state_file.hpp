#pragma once
// The window-state file: a pretty-printed JSON object from window label to its geometry record,
// read strictly (anything malformed gives no records) and replaced atomically.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <webshell/result.hpp>

#include "window_geometry.hpp"

namespace window_state {

using Records = std::map<std::string, WindowGeometry>;

// "$XDG_CONFIG_HOME/<app_identifier>" (XDG_CONFIG_HOME defaulting to "$HOME/.config"); none
// without an absolute base folder.
std::optional<std::filesystem::path> app_config_folder(std::string_view app_identifier);

// Two-space indented JSON, the ten fields of each record in their order; "{}" for none; no
// newline after the last brace.
std::string format_records(const Records& records);

// The records of a file's text; no records at all when the text is not one JSON object of records,
// a record lacks or repeats one of the ten fields, a label appears twice, or a value has the wrong
// type or lies outside its type's range. Members that are not fields are ignored.
Records parse_records(std::string_view text);

// The records of the file; none when it is missing or unreadable.
Records read_records(const std::filesystem::path& file);

// Replaces `file` whole (durable_file::replace_file), so that an interrupted save leaves the old
// file or the new one. Missing folders are created.
webshell::Result<void> write_records(const std::filesystem::path& file, const Records& records);

}  // namespace window_state
