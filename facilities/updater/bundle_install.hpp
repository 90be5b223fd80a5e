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

// Fills the receiving folder (empty, beside the installed one) with the new copy, each file
// flushed to disk.
using FillFolder = std::function<webshell::Result<void>(const std::filesystem::path& receiving)>;

// Moves a folder to a new path on the same file system.
using RenameFolder = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
std::error_code rename_folder(const std::filesystem::path& from, const std::filesystem::path& to);

// Swaps two folders on the same file system in one step, so that each path names a whole folder
// at every moment; fails with std::errc::function_not_supported where the file system cannot.
using ExchangeFolders = RenameFolder;
std::error_code exchange_folders(const std::filesystem::path& a, const std::filesystem::path& b);

// Nothing, when `bundle` is a folder with the install marker; else why it is not updated.
webshell::Result<void> check_installed_folder(const std::filesystem::path& bundle);

// Replaces `bundle` with what `fill` puts into a new folder beside it. Every folder of the new copy
// is flushed to disk (its files are flushed as `fill` writes them), then the two are swapped in one
// step where the file system can, else the old folder is moved aside (a rename on the same file
// system) and the new one moved in, and if the new one cannot be moved in, the old one is moved
// back. The folder holding both is flushed, and only then is the old folder removed. Refuses a
// folder without the install marker, and a new copy without one.
webshell::Result<void> replace_bundle(const std::filesystem::path& bundle, const FillFolder& fill,
                                      const RenameFolder& rename = rename_folder,
                                      const ExchangeFolders& exchange = exchange_folders);

// Removes the receiving and holding folders an install left beside `bundle` when it was stopped
// midway (the program killed or the machine gone down). Only beside a marked folder, which is whole:
// an install changes it in one step.
void remove_install_leftovers(const std::filesystem::path& bundle);

}  // namespace updater
