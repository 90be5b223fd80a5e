#include "bundle_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include <durable_file.hpp>

namespace updater {
namespace {

using webshell::make_error;
namespace fs = std::filesystem;

constexpr const char* kReceivingRole = "update";
constexpr const char* kHoldingRole = "previous";

// The name of a folder beside `bundle` that an install uses for `role`, without its unique ending.
std::string sibling_prefix(const fs::path& bundle, const char* role) {
  return "." + bundle.filename().string() + "." + role + "-";
}

// A new empty folder beside `bundle`, named after it.
webshell::Result<fs::path> make_sibling_folder(const fs::path& bundle, const char* role) {
  std::string pattern = (bundle.parent_path() / (sibling_prefix(bundle, role) + "XXXXXX")).string();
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

std::string failure_text(const durable_file::Failure& failure) {
  return failure.what + " `" + failure.path.string() + "`: " + std::strerror(failure.error);
}

// Flushes the folder that holds the installed one, so that the swap is on disk before the old copy
// (at `old_copy`) goes: after a crash the installed path names one whole copy. Keeps the old copy
// when the flush fails.
webshell::Result<void> make_swap_last(const fs::path& bundle, const fs::path& old_copy, TemporaryFolder& holder) {
  if (auto failed = durable_file::sync_folder(bundle.parent_path())) {
    holder.keep();
    return make_error("the new copy is in place, but " + failure_text(*failed) + "; the old copy is kept at `" +
                      old_copy.string() + "`");
  }
  return {};
}

}  // namespace

std::error_code rename_folder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

std::error_code exchange_folders(const fs::path& a, const fs::path& b) {
#ifdef RENAME_EXCHANGE
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {};
  // File systems without the exchange answer EINVAL; kernels without the call ENOSYS.
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return std::make_error_code(std::errc::function_not_supported);
  return {errno, std::generic_category()};
#else
  (void)a;
  (void)b;
  return std::make_error_code(std::errc::function_not_supported);
#endif
}

webshell::Result<void> check_installed_folder(const fs::path& bundle) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(bundle, ec)) || !is_marked(bundle)) {
    return make_error("the program does not run from an installed folder (`" + bundle.string() +
                      "` has no install marker); it is not updated");
  }
  return {};
}

fs::path bundle_folder_of(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  if (folder.string().find("Contents/MacOS") != std::string::npos) return folder.parent_path().parent_path();
  return folder;
}

namespace {

bool is_refused(std::error_code ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

// The two-step replacement where the file system cannot swap folders: the old folder is moved
// into a holding folder, the new one in its place, and the old one back if that fails.
webshell::Result<void> move_in_by_renames(const fs::path& bundle, const fs::path& receiving,
                                          const RenameFolder& rename) {
  auto holding_path = make_sibling_folder(bundle, kHoldingRole);
  if (!holding_path) return make_error(holding_path.error());
  TemporaryFolder holding(holding_path.value());
  const fs::path old_copy = holding.path() / "current_app";
  std::error_code ec = rename(bundle, old_copy);
  if (ec) {
    if (is_refused(ec)) return make_error("Failed to move the new app into place");
    return make_error("cannot move `" + bundle.string() + "` aside: " + ec.message());
  }
  ec = rename(receiving, bundle);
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
  return make_swap_last(bundle, old_copy, holding);
}

}  // namespace

webshell::Result<void> replace_bundle(const fs::path& bundle, const FillFolder& fill, const RenameFolder& rename,
                                      const ExchangeFolders& exchange) {
  if (auto installed = check_installed_folder(bundle); !installed) return installed;
  std::error_code ec;
  auto receiving_path = make_sibling_folder(bundle, kReceivingRole);
  if (!receiving_path) return make_error(receiving_path.error());
  // After a swap it holds the old copy, removed with it.
  TemporaryFolder receiving(receiving_path.value());

  if (auto filled = fill(receiving.path()); !filled) return filled;
  if (!is_marked(receiving.path())) return make_error("the update package is not an installed copy of the program");
  // The new folder takes the installed one's rights (a new temporary folder is private to the user).
  fs::permissions(receiving.path(), fs::status(bundle, ec).permissions(), ec);
  if (ec) return make_error("cannot set the rights of the new copy: " + ec.message());
  if (auto failed = durable_file::sync_folders(receiving.path())) {
    return make_error("cannot write the new copy to disk: " + failure_text(*failed));
  }

  ec = exchange(receiving.path(), bundle);
  if (ec == std::errc::function_not_supported) {
    if (auto moved = move_in_by_renames(bundle, receiving.path(), rename); !moved) return moved;
  } else if (ec) {
    if (is_refused(ec)) return make_error("Failed to move the new app into place");
    return make_error("cannot move the new copy into place: " + ec.message());
  } else if (auto lasting = make_swap_last(bundle, receiving.path(), receiving); !lasting) {
    return lasting;
  }
  // Refreshes the folder's modification time, as touching it would; the outcome does not matter.
  (void)::utimensat(AT_FDCWD, bundle.c_str(), nullptr, 0);
  return {};
}

void remove_install_leftovers(const fs::path& bundle) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(bundle, ec)) || !is_marked(bundle)) return;
  std::vector<fs::path> leftovers;
  for (const char* role : {kReceivingRole, kHoldingRole}) {
    const std::string prefix = sibling_prefix(bundle, role);
    for (fs::directory_iterator item(bundle.parent_path(), ec), end; !ec && item != end; item.increment(ec)) {
      const std::string name = item->path().filename().string();
      std::error_code ignored;
      if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && item->is_directory(ignored) &&
          !item->is_symlink(ignored)) {
        leftovers.push_back(item->path());
      }
    }
  }
  for (const auto& leftover : leftovers) fs::remove_all(leftover, ec);
}

}  // namespace updater
