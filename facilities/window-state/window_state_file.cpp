#include "window_state_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

namespace window_state {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Parses `text`; nlohmann keeps the last of repeated members, so they are watched for and a text
// that repeats one parses as nothing.
json parse_without_repeats(std::string_view text) {
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) open_objects.emplace_back();
    if (event == json::parse_event_t::object_end) open_objects.pop_back();
    if (event == json::parse_event_t::key && !open_objects.back().insert(parsed.get<std::string>()).second) {
      repeated = true;
    }
    return true;
  };
  json parsed = json::parse(text, watch, /*allow_exceptions=*/false);
  return repeated ? json(json::value_t::discarded) : parsed;
}

template <class Int>
bool read_integer(const json& record, const char* name, Int& out) {
  const auto& value = record.at(name);
  if (value.is_number_unsigned()) {
    const auto n = value.get<uint64_t>();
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

// "<file name>.tmp-<pid>-<count>": the name write_records gives its temporary file.
std::string temporary_prefix(const std::filesystem::path& file) { return file.filename().string() + ".tmp-"; }

// The pid in the name of one of `file`'s temporary files; none for any other name.
std::optional<pid_t> temporary_owner(const std::string& name, const std::string& prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = std::string_view(name).substr(prefix.size());
  const auto dash = rest.find('-');
  auto all_digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (dash == std::string_view::npos || !all_digits(rest.substr(0, dash)) || !all_digits(rest.substr(dash + 1))) {
    return std::nullopt;
  }
  const auto pid = std::stoll(std::string(rest.substr(0, dash)));
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return static_cast<pid_t>(pid);
}

// EPERM means a process of another user runs under that pid: it is left alone.
bool process_gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

std::string system_error(const std::string& what, const std::filesystem::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

std::optional<std::filesystem::path> app_config_folder(std::string_view app_identifier) {
  std::filesystem::path base;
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
  return out.dump(2, ' ', false, json::error_handler_t::replace);
}

Records parse_records(std::string_view text) {
  const json parsed = parse_without_repeats(text);
  if (!parsed.is_object()) return {};
  Records records;
  for (const auto& [label, value] : parsed.items()) {
    auto record = read_record(value);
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
  if (in.bad()) return {};
  return parse_records(text.str());
}

webshell::Result<void> write_records(const std::filesystem::path& file, const Records& records) {
  static std::atomic<unsigned> counter = 0;
  const auto folder = file.parent_path();
  std::error_code error;
  // 0777 and 0666 before the process's file-creation mask.
  std::filesystem::create_directories(folder, error);
  if (error) return webshell::make_error("cannot create the folder " + folder.string() + ": " + error.message());

  const std::string text = format_records(records);
  const auto temporary = folder / (temporary_prefix(file) + std::to_string(getpid()) + "-" +
                                   std::to_string(counter++));
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return webshell::make_error(system_error("cannot create", temporary, errno));
  auto fail = [&](const std::string& what, int code) {
    close(fd);
    unlink(temporary.c_str());
    return webshell::make_error(system_error(what, temporary, code));
  };
  for (size_t written = 0; written < text.size();) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot write", errno);
    written += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail("cannot flush", errno);
  if (close(fd) != 0) {
    const int code = errno;
    unlink(temporary.c_str());
    return webshell::make_error(system_error("cannot close", temporary, code));
  }
  if (rename(temporary.c_str(), file.c_str()) != 0) {
    const int code = errno;
    unlink(temporary.c_str());
    return webshell::make_error(system_error("cannot replace", file, code));
  }
  // The rename itself reaches the disk with the folder.
  if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return {};
}

void remove_stale_temporaries(const std::filesystem::path& file) {
  const std::string prefix = temporary_prefix(file);
  std::error_code error;
  for (std::filesystem::directory_iterator it(file.parent_path(), error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    const auto owner = temporary_owner(it->path().filename().string(), prefix);
    if (owner && process_gone(*owner) && it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace window_state
