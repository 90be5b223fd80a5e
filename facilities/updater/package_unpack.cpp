/*
 * Streams a gzip-compressed tar held in memory through libarchive and recreates each entry under
 * an already open root folder, dropping the entry's first path component. unpack_package opens the
 * archive and the root, then passes each header to unpack_entry. unpack_entry checks the path,
 * type and mode bits, opens the parent folders one component at a time through open_folder, and
 * creates a folder, symlink, hard link or file; write_file copies the file data. A running byte
 * count and an entry count are shared across all entries, so the caps hold for the whole package.
 * Every file system call is made relative to a folder descriptor opened without following links.
 */
#include "package_unpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

namespace updater {
namespace {

using webshell::make_error;

// Lets unique_ptr release the libarchive reader, so each early return in unpack_package frees it.
struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Owns one POSIX descriptor and closes it when it is replaced or destroyed; -1 means none. Moving
// leaves the source at -1, so the descriptor is closed exactly once.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    // The self check keeps a self-move from closing the descriptor it is about to keep.
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
std::string errno_text(std::string_view what, const std::string& path) {
  return std::string(what) + " `" + path + "`: " + std::strerror(errno);
}

// Splits on '/' and drops empty and '.' components, so "a//./b/" gives {"a", "b"}. '..' is kept so
// that climbs can see it.
std::vector<std::string> components_of(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// Any '..' component counts, even one that would stay inside, such as "a/b/../c".
bool climbs(std::string_view path) {
  for (const auto& part : components_of(path))
    if (part == "..") return true;
  return false;
}

// The entry's path below the package's top-level folder, or an error for a path that could
// leave the folder. An empty result is the top-level folder itself.
webshell::Result<std::vector<std::string>> inner_path(const char* raw) {
  if (raw == nullptr) return make_error("an archive entry has no path");
  std::string_view path(raw);
  if (path.starts_with('/')) return make_error("the update package holds an absolute path `" + std::string(path) + "`");
  if (climbs(path)) return make_error("the update package holds a path with `..`: `" + std::string(path) + "`");
  auto parts = components_of(path);
  // Drops the package's top-level folder name: "pkg/bin/tool" becomes {"bin", "tool"}, and "pkg"
  // or "pkg/" becomes empty.
  if (!parts.empty()) parts.erase(parts.begin());
  return parts;
}

// Opens (creating when missing) the folders `parts` below `root`, never through a link.
webshell::Result<Fd> open_folder(int root, const std::vector<std::string>& parts, std::size_t count) {
  // Works on a duplicate, so the loop can replace `current` without closing the caller's root.
  Fd current(::dup(root));
  if (current.get() < 0) return make_error(errno_text("cannot open", "."));
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = parts[i];
    // EEXIST is accepted because an earlier entry may already have made the folder. If the name is
    // a link rather than a folder, the openat below refuses it through O_NOFOLLOW and O_DIRECTORY.
    if (::mkdirat(current.get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
      return make_error(errno_text("cannot create the folder", name));
    }
    Fd next(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return make_error(errno_text("cannot enter the folder", name));
    current = std::move(next);
  }
  return current;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : "/") + part;
  return out;
}

webshell::Result<void> write_file(archive* a, int folder, const std::string& name, mode_t mode,
                                  std::uint64_t& unpacked, const UnpackLimits& limits) {
  // O_EXCL refuses a name that already exists, a symlink from an earlier entry included, so data
  // is never written through a link or over another file. Owner read and write are added so the
  // file can be written before fchmod sets the entry's own mode.
  Fd file(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode | S_IRUSR | S_IWUSR));
  if (file.get() < 0) return make_error(errno_text("cannot create the file", name));
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  la_int64_t end = 0;
  while (true) {
    // libarchive returns each block with its offset in the file. For a sparse entry the offsets
    // skip the holes, which is why pwrite is used rather than write.
    const int status = archive_read_data_block(a, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return make_error(std::string("the update package is damaged: ") + archive_error_string(a));
    // The count covers every file in the package, so the cap holds across entries rather than per
    // file.
    unpacked += size;
    if (unpacked > limits.max_unpacked_bytes) {
      return make_error("the update package unpacks to more than " + std::to_string(limits.max_unpacked_bytes) + " bytes");
    }
    const auto* bytes = static_cast<const char*>(block);
    // pwrite may write less than asked, so the loop continues from where it stopped.
    for (std::size_t written = 0; written < size;) {
      const ssize_t n = ::pwrite(file.get(), bytes + written, size - written, offset + static_cast<la_int64_t>(written));
      if (n < 0) return make_error(errno_text("cannot write the file", name));
      written += static_cast<std::size_t>(n);
    }
    // `end` is where the last block returned ends, its size included; an entry with no blocks
    // leaves it at 0.
    end = offset + static_cast<la_int64_t>(size);
  }
  // A sparse file may end in a hole.
  if (::ftruncate(file.get(), end) != 0) {
    return make_error(errno_text("cannot write the file", name));
  }
  // The mode is set after writing, so the owner bits added at creation do not stay when the entry
  // lacks them.
  if (::fchmod(file.get(), mode) != 0) return make_error(errno_text("cannot set the mode of", name));
  // On disk before the new copy can take the installed one's place.
  if (::fsync(file.get()) != 0) return make_error(errno_text("cannot write the file", name));
  return {};
}

webshell::Result<void> unpack_entry(archive* a, archive_entry* entry, int root, std::uint64_t& unpacked,
                                    const UnpackLimits& limits) {
  auto parts = inner_path(archive_entry_pathname(entry));
  if (!parts) return make_error(parts.error());
  // A copy of the full entry path for messages; `parts` has its first component dropped.
  const std::string shown = archive_entry_pathname(entry);
  const mode_t mode = archive_entry_mode(entry);
  // Refused before anything is created, so such an entry leaves nothing on disk.
  if ((mode & (S_ISUID | S_ISGID)) != 0) return make_error("the update package holds a setuid or setgid entry `" + shown + "`");
  // Only the rwx bits go further; the sticky and file-type bits are dropped.
  const mode_t permissions = mode & 0777;

  const char* hardlink = archive_entry_hardlink(entry);
  const mode_t type = archive_entry_filetype(entry);
  // A hard-link entry passes this check whatever type libarchive reports for it.
  if (!hardlink && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
    return make_error("the update package holds a device, FIFO or socket `" + shown + "`");
  }
  // An empty inner path is the top-level folder. Any other kind of entry there would land on the
  // root itself, so it is refused.
  if (parts.value().empty()) {
    if (type == AE_IFDIR) return {};  // the top-level folder
    return make_error("the update package holds an entry outside its top-level folder `" + shown + "`");
  }
  // A sparse file's holes take no room in the package nor on disk, but count against the cap.
  if (!hardlink && type == AE_IFREG && archive_entry_size_is_set(entry) &&
      unpacked + static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)) > limits.max_unpacked_bytes) {
    return make_error("the update package unpacks to more than " + std::to_string(limits.max_unpacked_bytes) + " bytes");
  }
  const auto& path = parts.value();
  // Opens every component but the last, creating any that are missing; the last one is created
  // below according to the entry's type.
  auto folder = open_folder(root, path, path.size() - 1);
  if (!folder) return make_error(folder.error());
  const std::string& name = path.back();

  if (hardlink) {
    auto target = inner_path(hardlink);
    if (!target) return make_error("the update package holds a hard link leaving its folder `" + shown + "`");
    if (target.value().empty()) return make_error("the update package holds a hard link to its top-level folder `" + shown + "`");
    const std::string target_path = joined(target.value());
    // The target is resolved from the root, so it must name an entry that is already unpacked.
    // With flags 0, linkat does not follow a symlink named as the target.
    if (::linkat(root, target_path.c_str(), folder.value().get(), name.c_str(), 0) != 0) {
      return make_error(errno_text("cannot create the hard link", shown));
    }
    return {};
  }
  switch (type) {
    case AE_IFDIR: {
      // The owner always gets rwx, so later entries can be created inside even when the package
      // gives the folder fewer rights.
      if (::mkdirat(folder.value().get(), name.c_str(), permissions | S_IRWXU) != 0 && errno != EEXIST) {
        return make_error(errno_text("cannot create the folder", shown));
      }
      // Entering with O_NOFOLLOW makes fchmod act on a real folder, not on what a link at that
      // name points to.
      Fd made(::openat(folder.value().get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (made.get() < 0) return make_error(errno_text("cannot enter the folder", shown));
      if (::fchmod(made.get(), permissions | S_IRWXU) != 0) return make_error(errno_text("cannot set the mode of", shown));
      return {};
    }
    case AE_IFLNK: {
      const char* target = archive_entry_symlink(entry);
      // A relative target without '..' can only point below the link's own folder. Empty targets
      // are refused too.
      if (!target || *target == '\0' || *target == '/' || climbs(target)) {
        return make_error("the update package holds a link leaving its folder `" + shown + "`");
      }
      if (::symlinkat(target, folder.value().get(), name.c_str()) != 0) {
        return make_error(errno_text("cannot create the link", shown));
      }
      return {};
    }
    default:
      // Only regular files reach this point, because the type check above let nothing else
      // through.
      return write_file(a, folder.value().get(), name, permissions, unpacked, limits);
  }
}

}  // namespace

webshell::Result<void> unpack_package(std::span<const std::uint8_t> package, const std::filesystem::path& folder,
                                      const UnpackLimits& limits) {
  std::unique_ptr<archive, ArchiveDeleter> a(archive_read_new());
  if (!a) return make_error("out of memory");
  // Only the gzip filter and the tar format are enabled, so other archive kinds fail to open.
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), package.data(), package.size()) != ARCHIVE_OK) {
    return make_error(std::string("the update package is not a gzip-compressed tar archive: ") +
                      archive_error_string(a.get()));
  }
  // A plain uncompressed tar also opens, so the filter is checked separately.
  if (archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP) {
    return make_error("the update package is not gzip-compressed");
  }
  // O_NOFOLLOW refuses a root that is itself a symlink. Every later path is taken relative to this
  // descriptor.
  Fd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.get() < 0) return make_error(errno_text("cannot open", folder.string()));

  std::uint64_t entries = 0;
  std::uint64_t unpacked = 0;
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) {
      return make_error(std::string("the update package is damaged: ") + archive_error_string(a.get()));
    }
    // Counted before the entry is unpacked: with max_entries at 4096, the 4097th header fails and
    // nothing is written for it.
    if (++entries > limits.max_entries) {
      return make_error("the update package holds more than " + std::to_string(limits.max_entries) + " entries");
    }
    // The first failing entry stops the unpack; what earlier entries wrote stays for the caller to
    // remove.
    if (auto done = unpack_entry(a.get(), entry, root.get(), unpacked, limits); !done) return done;
  }
  // Only an archive with no entries at all is refused here; one holding just the top-level folder
  // passes with nothing written.
  if (entries == 0) return make_error("the update package is empty");
  return {};
}

}  // namespace updater
