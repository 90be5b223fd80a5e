#include "bundle_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace updater {
namespace {

using webshell::make_error;
namespace fs = std::filesystem;

// A new empty folder beside `bundle`, named after it.
webshell::Result<fs::path> make_sibling_folder(const fs::path& bundle, const char* role) {
  std::string pattern = (bundle.parent_path() / ("." + bundle.filename().string() + "." + role + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return make_error("cannot create a folder beside `" + bundle.string() + "`: " + std::strerror(errno));
  }
  return fs::path(pattern);
}

// Removes the folder when it goes out of scope, whatever happened.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(fs::path path) : path_(std::move(path)) {}
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    if (kept_) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // Leaves the folder on disk: it holds the only copy of the program.
  void keep() { kept_ = true; }

 private:
  fs::path path_;
  bool kept_ = false;
};

bool is_marked(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(folder / kInstallMarker, ec));
}

}  // namespace

std::error_code rename_folder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

fs::path bundle_folder_of(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  if (folder.string().find("Contents/MacOS") != std::string::npos) return folder.parent_path().parent_path();
  return folder;
}

webshell::Result<void> replace_bundle(const fs::path& bundle, const FillFolder& fill, const RenameFolder& rename) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(bundle, ec)) || !is_marked(bundle)) {
    return make_error("the program does not run from an installed folder (`" + bundle.string() +
                      "` has no install marker); it is not updated");
  }
  auto receiving_path = make_sibling_folder(bundle, "update");
  if (!receiving_path) return make_error(receiving_path.error());
  TemporaryFolder receiving(receiving_path.value());
  auto holding_path = make_sibling_folder(bundle, "previous");
  if (!holding_path) return make_error(holding_path.error());
  TemporaryFolder holding(holding_path.value());

  if (auto filled = fill(receiving.path()); !filled) return filled;
  if (!is_marked(receiving.path())) return make_error("the update package is not an installed copy of the program");
  // The new folder takes the installed one's rights (a new temporary folder is private to the user).
  fs::permissions(receiving.path(), fs::status(bundle, ec).permissions(), ec);
  if (ec) return make_error("cannot set the rights of the new copy: " + ec.message());

  const fs::path old_copy = holding.path() / "current_app";
  ec = rename(bundle, old_copy);
  if (ec) {
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
      return make_error("Failed to move the new app into place");
    }
    return make_error("cannot move `" + bundle.string() + "` aside: " + ec.message());
  }
  ec = rename(receiving.path(), bundle);
  if (ec) {
    const std::string failure = ec.message();
    const std::error_code restored = rename(old_copy, bundle);
    if (restored) {
      holding.keep();
      return make_error("cannot move the new copy into place (" + failure + ") nor the old one back (" +
                        restored.message() + "); it is kept at `" + old_copy.string() + "`");
    }
    return make_error("cannot move the new copy into place: " + failure);
  }
  // Refreshes the folder's modification time, as touching it would; the outcome does not matter.
  (void)::utimensat(AT_FDCWD, bundle.c_str(), nullptr, 0);
  return {};
}

}  // namespace updater
