#include "durable_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <vector>

namespace durable_file {
namespace {

namespace fs = std::filesystem;

// "<file name>.tmp-<pid>-<count>": the name replace_file gives its temporary file. It does not end
// in the file's own extension, so readers that pick files by it (".desktop") never take it.
std::string temporary_prefix(const fs::path& file) { return file.filename().string() + ".tmp-"; }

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

}  // namespace

std::optional<Failure> replace_file(const fs::path& file, std::string_view content) {
  static std::atomic<unsigned> counter = 0;
  const auto temporary =
      file.parent_path() / (temporary_prefix(file) + std::to_string(getpid()) + "-" + std::to_string(counter++));
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Failure{"cannot create", temporary, errno};
  auto fail = [&](const char* what, int error) {
    close(fd);
    unlink(temporary.c_str());
    return Failure{what, temporary, error};
  };
  while (!content.empty()) {
    const ssize_t n = write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot write", errno);
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fsync(fd) != 0) return fail("cannot flush", errno);
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return Failure{"cannot close", temporary, error};
  }
  if (rename(temporary.c_str(), file.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return Failure{"cannot replace", file, error};
  }
  // The file is in place, old or new whole either way: the flush only makes the rename last.
  (void)sync_folder(file.parent_path());
  return std::nullopt;
}

void remove_stale_temporaries(const fs::path& file) {
  const std::string prefix = temporary_prefix(file);
  std::error_code error;
  for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    const auto owner = temporary_owner(it->path().filename().string(), prefix);
    if (owner && process_gone(*owner) && it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
  }
}

std::optional<Failure> sync_folder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Failure{"cannot open", folder, errno};
  // EINVAL: a file system that keeps folders on disk by itself and cannot be asked to.
  const bool synced = fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  close(fd);
  if (!synced) return Failure{"cannot flush", folder, error};
  return std::nullopt;
}

std::optional<Failure> sync_folders(const fs::path& folder) {
  std::vector<fs::path> folders;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) folders.push_back(it->path());
  }
  if (error) return Failure{"cannot list", folder, error.value()};
  // Those listed later lie deeper or beside: each folder goes after what it holds.
  std::reverse(folders.begin(), folders.end());
  folders.push_back(folder);
  for (const auto& each : folders) {
    if (auto failed = sync_folder(each)) return failed;
  }
  return std::nullopt;
}

}  // namespace durable_file
