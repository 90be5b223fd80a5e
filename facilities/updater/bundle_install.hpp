#pragma once
// Where the program is installed and how a new copy replaces it without ever losing it.

#include <filesystem>
#include <functional>
#include <system_error>

#include <webshell/result.hpp>

namespace updater {

// The file that marks a folder as an installed copy of the program (the Linux install step puts
// it there); only a folder so marked is ever replaced.
inline constexpr const char* kInstallMarker = ".jotspark-install";

// The installed folder of the program whose executable is `executable`: two levels above the
// executable's folder when that folder path contains "Contents/MacOS", else its own folder.
std::filesystem::path bundle_folder_of(const std::filesystem::path& executable);

// Fills the receiving folder (empty, beside the installed one) with the new copy.
using FillFolder = std::function<webshell::Result<void>(const std::filesystem::path& receiving)>;

// Moves a folder to a new path on the same file system.
using RenameFolder = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
std::error_code rename_folder(const std::filesystem::path& from, const std::filesystem::path& to);

// Replaces `bundle` with what `fill` puts into a new folder beside it: the old folder is moved
// aside (a rename on the same file system), the new one moved in, and the old one removed only
// after that succeeded; if the new one cannot be moved in, the old one is moved back. Refuses a
// folder without the install marker, and a new copy without one.
webshell::Result<void> replace_bundle(const std::filesystem::path& bundle, const FillFolder& fill,
                                      const RenameFolder& rename = rename_folder);

}  // namespace updater
