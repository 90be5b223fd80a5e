#pragma once
// Writing files so that a kill or a power cut at any moment leaves each one old or new, whole.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace durable_file {

// A step that failed: what was being done, to which path, and the system's error number.
struct Failure {
  std::string what;
  std::filesystem::path path;
  int error;
};

// Writes `content` to a temporary file beside `file` (mode 0666 before the process's file-creation
// mask), flushes it to disk, renames it over `file` and flushes the folder. The folder must exist.
// On failure nothing is left beside `file`, which is unchanged.
[[nodiscard]] std::optional<Failure> replace_file(const std::filesystem::path& file, std::string_view content);

// Removes the temporary files that replace_file left beside `file` in processes no longer running
// (a write cut short by a kill). A running process's temporary file is its write under way.
void remove_stale_temporaries(const std::filesystem::path& file);

// Flushes a folder's entries (the names made, renamed or removed in it) to disk.
[[nodiscard]] std::optional<Failure> sync_folder(const std::filesystem::path& folder);

// Flushes every folder below `folder`, deepest first, then `folder` itself; links are not followed.
[[nodiscard]] std::optional<Failure> sync_folders(const std::filesystem::path& folder);

}  // namespace durable_file
