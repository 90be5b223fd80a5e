/*
 * Implements the fixtures: a temporary folder removed with its contents, byte reads and writes,
 * base64 through libsodium, and minisign keys and signatures made by running the minisign program
 * through the shell. It also writes gzip tar packages in memory through libarchive and takes a
 * sorted snapshot of a folder tree. Tests build packages with make_package and compare unpacked or
 * installed folders with snapshot. MinisignKeyPair keeps key.pub and key.sec in its own TempDir,
 * and each sign call rewrites package.tar.gz there and reads back the .minisig file beside it.
 */
#include "update_fixtures.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace updater::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "updater-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the string needs
  // writable data. Throwing here means a constructed TempDir always has an existing path.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors are swallowed so the destructor never throws during stack unwinding.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::uint8_t> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened reads as an empty vector.
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& file, const std::string& text) {
  // The temporary stream is closed at the end of the statement, which flushes the text.
  std::ofstream(file, std::ios::binary) << text;
}

std::string base64(const std::string& bytes) {
  // The encoded length counts a terminating NUL. For example, 3 bytes give 4 characters plus 1,
  // and the resize below trims back to 4.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

namespace {

// Single quotes make the shell take spaces in temp paths literally.
std::string shell_quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void run(const std::string& command) {
  // Output is discarded. Any nonzero exit status throws with the command text so a failing fixture
  // stops the test.
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string read_text(const fs::path& file) {
  auto bytes = read_bytes(file);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

MinisignKeyPair::MinisignKeyPair() {
  // -G makes a key pair and -W leaves it without a password, so signing later needs no prompt.
  run("minisign -G -W -p " + shell_quoted(dir_.path() / "key.pub") + " -s " + shell_quoted(dir_.path() / "key.sec"));
}

// Encodes the whole public-key file, comment line included.
std::string MinisignKeyPair::public_key_base64() const { return base64(read_text(dir_.path() / "key.pub")); }

std::string MinisignKeyPair::sign(const std::vector<std::uint8_t>& data, const std::string& trusted_comment,
                                  bool legacy) const {
  const fs::path file = dir_.path() / "package.tar.gz";
  write_bytes(file, std::string(data.begin(), data.end()));
  // -l asks for a legacy signature. Without it minisign signs a prehash. -t sets the trusted
  // comment, which the flow tests read for version and platform.
  run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s " + shell_quoted(dir_.path() / "key.sec") + " -m " +
      shell_quoted(file) + " -t " + shell_quoted(trusted_comment));
  return base64(read_text(file.string() + ".minisig"));
}

std::string release_comment(const std::string& version, const std::string& platform) {
  // For example, ("0.12.0", "linux-x86_64") gives "jotspark version:0.12.0 platform:linux-x86_64".
  return "jotspark version:" + version + " platform:" + platform;
}

std::vector<std::uint8_t> make_package(const std::vector<PackageEntry>& entries) {
  std::vector<std::uint8_t> out;
  std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
  archive_write_add_filter_gzip(a.get());
  archive_write_set_format_pax_restricted(a.get());
  // One byte per last block turns off padding to a full tar block, so the output is just the bytes
  // written.
  archive_write_set_bytes_in_last_block(a.get(), 1);
  // The write callback appends each block to the vector passed as client data. Returning the full
  // size tells libarchive every byte was taken.
  const auto append = [](archive*, void* sink, const void* data, std::size_t size) -> la_ssize_t {
    auto* bytes = static_cast<const std::uint8_t*>(data);
    static_cast<std::vector<std::uint8_t>*>(sink)->insert(static_cast<std::vector<std::uint8_t>*>(sink)->end(), bytes,
                                                          bytes + size);
    return static_cast<la_ssize_t>(size);
  };
  if (archive_write_open2(a.get(), &out, nullptr, append, nullptr, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a.get()));
  }
  for (const auto& e : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.path.c_str());
    archive_entry_set_perm(entry.get(), e.permissions);
    switch (e.kind) {
      case PackageEntry::Kind::File:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // declared_size lets the header claim a size other than the content's, as the size-cap
        // test needs.
        archive_entry_set_size(entry.get(), e.declared_size >= 0 ? e.declared_size : std::int64_t(e.content.size()));
        break;
      case PackageEntry::Kind::Folder: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
      case PackageEntry::Kind::Symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.content.c_str());
        break;
      case PackageEntry::Kind::Hardlink:
        // A hard link is written as a regular-file header naming its target. The data step below
        // runs only for Kind::File, so no bytes follow it.
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.content.c_str());
        break;
      case PackageEntry::Kind::Fifo: archive_entry_set_filetype(entry.get(), AE_IFIFO); break;
      case PackageEntry::Kind::CharDevice:
        archive_entry_set_filetype(entry.get(), AE_IFCHR);
        archive_entry_set_rdev(entry.get(), makedev(1, 3));
        break;
    }
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a.get()));
    if (e.kind == PackageEntry::Kind::File) {
      std::int64_t size = e.declared_size >= 0 ? e.declared_size : std::int64_t(e.content.size());
      // Empty content with a positive size is filled with zeros in 64 KiB pieces. For example, 64
      // MiB takes 1024 writes.
      if (e.content.empty() && size > 0) {
        const std::string zeros(1 << 16, '\0');
        for (std::int64_t left = size; left > 0; left -= std::int64_t(zeros.size())) {
          archive_write_data(a.get(), zeros.data(), std::min<std::int64_t>(left, zeros.size()));
        }
      } else {
        archive_write_data(a.get(), e.content.data(), e.content.size());
      }
    }
  }
  if (archive_write_close(a.get()) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a.get()));
  return out;
}

std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> tree;
  // The directory iterator does not follow folder links, so a link to "." cannot recurse.
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    const std::string name = item.path().lexically_relative(folder).string();
    // The link test comes first because is_directory follows the link and would report its target.
    if (item.is_symlink()) {
      tree.emplace_back(name, "-> " + fs::read_symlink(item.path()).string());
    } else if (item.is_directory()) {
      tree.emplace_back(name, "/");
    } else {
      // permissions() is cast to int and printed in decimal, so 0644 reads as 420.
      tree.emplace_back(name, read_text(item.path()) + " mode " +
                                  std::to_string(static_cast<int>(fs::status(item.path()).permissions())));
    }
  }
  // Sorting by path makes the result independent of the order the file system lists entries, so
  // two snapshots compare with ==.
  std::sort(tree.begin(), tree.end());
  return tree;
}

}  // namespace updater::testing
