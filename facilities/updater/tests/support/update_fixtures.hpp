#pragma once
// Fixtures of the update tests: a temporary folder, a minisign key pair made with the real
// `minisign` program, and gzip-compressed tar packages built entry by entry.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace updater::testing {

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::string& text);
std::string base64(const std::string& bytes);

// A fresh key pair of the real minisign program (no password), kept in a temporary folder.
class MinisignKeyPair {
 public:
  MinisignKeyPair();
  // Base64 of the public-key file, as the update settings hold it.
  std::string public_key_base64() const;
  // Base64 of the signature file minisign makes for `data`: prehashed ("ED") unless `legacy`.
  std::string sign(const std::vector<std::uint8_t>& data, const std::string& trusted_comment,
                   bool legacy = false) const;

 private:
  TempDir dir_;
};

// The trusted comment the update server signs releases with.
std::string release_comment(const std::string& version, const std::string& platform = "linux-x86_64");

struct PackageEntry {
  enum class Kind { File, Folder, Symlink, Hardlink, Fifo, CharDevice };
  Kind kind = Kind::File;
  std::string path;
  std::string content;  // a file's bytes; a link's target
  mode_t permissions = 0644;
  std::int64_t declared_size = -1;  // a file's size as the header says; -1: its content's
};

std::vector<std::uint8_t> make_package(const std::vector<PackageEntry>& entries);

// The tree below `folder` as path → content (files), "-> target" (links), "/" (folders), for
// comparing a folder before and after.
std::vector<std::pair<std::string, std::string>> snapshot(const std::filesystem::path& folder);

}  // namespace updater::testing
