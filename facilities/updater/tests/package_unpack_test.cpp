/*
 * Checks unpack_package against gzip tar packages built in memory by make_package. Each case
 * unpacks into a fresh TempDir and then compares either the tree below it, read with snapshot, or
 * the exact error text. The cases cover stripping the top folder, entries that would write outside
 * the target or carry special rights, caps on entry count and unpacked size, and input that is not
 * a whole gzip tar.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "package_unpack.hpp"
#include "support/update_fixtures.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using testing::make_package;
using testing::PackageEntry;
using testing::snapshot;
using testing::TempDir;
using Kind = PackageEntry::Kind;

// The first package folder is Whatever.app, but a later entry starts with `./Other`, and it still
// lands as late/deep.txt. So a leading `./` is skipped and the first path part is dropped whatever
// it is. The missing parent folder `late` is made on the way.
TEST(PackageUnpack, DropsTheTopLevelFolderWhateverItsName) {
  TempDir dir;
  auto package = make_package({
      {Kind::Folder, "Whatever.app/", "", 0755},
      {Kind::File, "Whatever.app/jotspark", "binary", 0755},
      {Kind::Folder, "Whatever.app/share/", "", 0755},
      {Kind::File, "Whatever.app/share/entry.desktop", "[Desktop Entry]\n", 0644},
      {Kind::Symlink, "Whatever.app/share/current", "entry.desktop"},
      {Kind::Hardlink, "Whatever.app/copy", "Whatever.app/jotspark"},
      {Kind::File, "./Other/late/deep.txt", "parents made on the way", 0600},
  });
  auto unpacked = unpack_package(package, dir.path());
  ASSERT_TRUE(unpacked) << unpacked.error();
  // snapshot prints modes in decimal: 0755 is 493, 0644 is 420, 0600 is 384. The symlink keeps its
  // relative target, and the hard link `copy` shows the same bytes and mode as jotspark.
  EXPECT_EQ(snapshot(dir.path()),
            (std::vector<std::pair<std::string, std::string>>{
                {"copy", "binary mode 493"},
                {"jotspark", "binary mode 493"},
                {"late", "/"},
                {"late/deep.txt", "parents made on the way mode 384"},
                {"share", "/"},
                {"share/current", "-> entry.desktop"},
                {"share/entry.desktop", "[Desktop Entry]\n mode 420"},
            }));
}

// Each case unpacks its entries alone and must fail with exactly the listed text. In the link
// case, the symlink to "." is accepted, but the file under it fails with the system's "Not a
// directory", so a link is never entered as a folder. The duplicate case fails with "File exists",
// so an earlier file is not overwritten.
TEST(PackageUnpack, RefusesEntriesThatCouldLeaveTheFolderOrCarryRights) {
  struct Case {
    const char* name;
    std::vector<PackageEntry> entries;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"an absolute path", {{Kind::File, "/etc/evil", "x"}}, "the update package holds an absolute path `/etc/evil`"},
      {"a path with ..", {{Kind::File, "App/../../evil", "x"}}, "the update package holds a path with `..`: `App/../../evil`"},
      {"a top folder of ..", {{Kind::File, "../evil", "x"}}, "the update package holds a path with `..`: `../evil`"},
      {"a link to an absolute path", {{Kind::Symlink, "App/etc", "/etc"}},
       "the update package holds a link leaving its folder `App/etc`"},
      {"a link climbing out", {{Kind::Symlink, "App/up", "../../outside"}},
       "the update package holds a link leaving its folder `App/up`"},
      {"a hard link out", {{Kind::Hardlink, "App/passwd", "/etc/passwd"}},
       "the update package holds a hard link leaving its folder `App/passwd`"},
      {"a hard link climbing out", {{Kind::Hardlink, "App/x", "App/../../x"}},
       "the update package holds a hard link leaving its folder `App/x`"},
      {"a write through a link", {{Kind::Symlink, "App/dir", "."}, {Kind::File, "App/dir/file", "x"}},
       "cannot enter the folder `dir`: Not a directory"},
      {"a FIFO", {{Kind::Fifo, "App/pipe", ""}}, "the update package holds a device, FIFO or socket `App/pipe`"},
      {"a device", {{Kind::CharDevice, "App/null", ""}}, "the update package holds a device, FIFO or socket `App/null`"},
      {"a setuid file", {{Kind::File, "App/su", "x", 04755}}, "the update package holds a setuid or setgid entry `App/su`"},
      {"a setgid folder", {{Kind::Folder, "App/g/", "", 02755}}, "the update package holds a setuid or setgid entry `App/g/`"},
      {"a file beside the top folder", {{Kind::File, "loose", "x"}},
       "the update package holds an entry outside its top-level folder `loose`"},
      {"the same file twice", {{Kind::File, "App/a", "x"}, {Kind::File, "App/a", "y"}}, "cannot create the file `a`: File exists"},
      {"no entry at all", {}, "the update package is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Unpacking goes into a child folder, so anything written beside it would show up in the
    // snapshot of the parent.
    const fs::path target = dir.path() / "receiving";
    fs::create_directory(target);
    auto unpacked = unpack_package(make_package(c.entries), target);
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error(), c.error);
    // Nothing was written outside the receiving folder.
    EXPECT_EQ(snapshot(dir.path()).front().first, "receiving");
  }
}

TEST(PackageUnpack, CapsEntriesAndUnpackedSize) {
  TempDir dir;
  std::vector<PackageEntry> many{{Kind::Folder, "App/", "", 0755}};
  // 10000 files plus the folder is far above the default cap named in the error, 4096 entries.
  for (int i = 0; i < 10000; ++i) many.push_back({Kind::File, "App/f" + std::to_string(i), "x"});
  auto unpacked = unpack_package(make_package(many), dir.path());
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error(), "the update package holds more than 4096 entries");

  TempDir other;
  // 64 MiB of zeros: a small package, a large unpacked file.
  auto bomb = make_package({{Kind::File, "App/zeros", "", 0644, std::int64_t{64} << 20}});
  EXPECT_LT(bomb.size(), 1u << 20);
  // 16 << 20 = 16777216, the number in the expected error. The one entry stays under max_entries =
  // 10, so only the size cap can trip.
  unpacked = unpack_package(bomb, other.path(), {.max_entries = 10, .max_unpacked_bytes = 16 << 20});
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error(), "the update package unpacks to more than 16777216 bytes");
  EXPECT_TRUE(fs::is_empty(other.path()));  // refused by the header, before any byte was written
}

TEST(PackageUnpack, RefusesWhatIsNoGzipTar) {
  TempDir dir;
  const std::string text = "plain text, not an archive";
  // Plain text is no gzip stream, so only the common prefix of the error is checked.
  auto unpacked = unpack_package(std::vector<std::uint8_t>(text.begin(), text.end()), dir.path());
  ASSERT_FALSE(unpacked);
  EXPECT_NE(unpacked.error().find("the update package"), std::string::npos) << unpacked.error();

  // Halving the bytes cuts the stream inside the 5000-byte file. The failure must still use the
  // package wording rather than crash or succeed partway.
  auto package = make_package({{Kind::File, "App/a", std::string(5000, 'a')}, {Kind::File, "App/b", "b"}});
  package.resize(package.size() / 2);
  unpacked = unpack_package(package, dir.path());
  ASSERT_FALSE(unpacked);
  EXPECT_TRUE(unpacked.error().starts_with("the update package is")) << unpacked.error();
}

}  // namespace
}  // namespace updater
