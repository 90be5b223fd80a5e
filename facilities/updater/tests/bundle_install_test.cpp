/*
 * Tests replace_bundle, bundle_folder_of, exchange_folders and remove_install_leftovers against
 * real folders in a temporary directory. Each test builds an installed copy with make_install and
 * then drives replace_bundle with a fill callback; where a failure is wanted, it swaps in a
 * failing rename or exchange function. Afterwards the test compares the installed folder with a
 * snapshot and checks that nothing else is left in the parent folder. The failure table checks,
 * for each of its cases, that the installed copy matches its snapshot from before the call.
 */
#include <gtest/gtest.h>

#include "bundle_install.hpp"
#include "support/update_fixtures.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using testing::snapshot;
using testing::TempDir;
using testing::write_bytes;

// An installed copy: the program, its marker, a file of its own.
fs::path make_install(const fs::path& parent, const std::string& program = "old program") {
  // The leftover names in the last test begin with this folder's name, so changing it means
  // changing them too.
  const fs::path bundle = parent / "Jotspark";
  fs::create_directories(bundle);
  write_bytes(bundle / "jotspark", program);
  // replace_bundle and remove_install_leftovers look for this marker; tests remove it to make the
  // folder look like a build tree.
  write_bytes(bundle / kInstallMarker, "com.jotspark\n");
  return bundle;
}

// Used as the fill callback. It writes the program and the marker into the receiving folder that
// replace_bundle hands it, and always reports success.
webshell::Result<void> fill_new_copy(const fs::path& receiving) {
  write_bytes(receiving / "jotspark", "new program");
  write_bytes(receiving / kInstallMarker, "com.jotspark\n");
  return {};
}

std::string read_text(const fs::path& file) {
  const auto bytes = testing::read_bytes(file);
  return {bytes.begin(), bytes.end()};
}

// Only the installed folder is left beside it: no holding or receiving folder stays.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BundleInstall, TheBundleIsTheExecutablesFolderOrTheMacBundleAroundIt) {
  EXPECT_EQ(bundle_folder_of("/home/u/.local/lib/jotspark/jotspark"), "/home/u/.local/lib/jotspark");
  EXPECT_EQ(bundle_folder_of("/Applications/Jotspark.app/Contents/MacOS/Jotspark"), "/Applications/Jotspark.app");
}

TEST(BundleInstall, ReplacesTheMarkedFolderAndLeavesNothingBeside) {
  TempDir dir;
  const fs::path bundle = make_install(dir.path());
  // A mode other than the default, to show that the replaced folder keeps the old folder's
  // permissions.
  fs::permissions(bundle, fs::perms(0751));
  fs::path seen_receiving;
  auto replaced = replace_bundle(bundle, [&](const fs::path& receiving) {
    seen_receiving = receiving;
    return fill_new_copy(receiving);
  });
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(seen_receiving.parent_path(), dir.path());  // beside it: a rename, never a copy
  EXPECT_EQ(fs::status(bundle).permissions(), fs::perms(0751));
  EXPECT_EQ(read_text(bundle / "jotspark"), "new program");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"Jotspark"}));
}

// A file system that cannot swap folders: the install falls back to two renames.
const ExchangeFolders cannot_exchange = [](const fs::path&, const fs::path&) {
  // This is the error that makes replace_bundle fall back to renames. The table below shows that
  // other exchange errors fail the install instead.
  return std::make_error_code(std::errc::function_not_supported);
};

TEST(BundleInstall, ReplacesByRenamesWhereFoldersCannotBeSwapped) {
  TempDir dir;
  const fs::path bundle = make_install(dir.path());
  // The arguments after the fill are the rename function and then the exchange function.
  auto replaced = replace_bundle(bundle, fill_new_copy, rename_folder, cannot_exchange);
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(read_text(bundle / "jotspark"), "new program");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"Jotspark"}));
}

TEST(BundleInstall, NeverLosesTheInstalledCopy) {
  struct Case {
    const char* name;
    bool marked;
    FillFolder fill;
    ExchangeFolders exchange;
    RenameFolder rename;
    std::string error;
  };
  // The count sits in a shared_ptr because the lambda is held in a std::function that is copied
  // into the case table. The second call is the one that would move the new copy in, after the
  // first moved the old copy aside.
  const RenameFolder second_rename_fails = [calls = std::make_shared<int>(0)](const fs::path& from, const fs::path& to) {
    if (++*calls == 2) return std::make_error_code(std::errc::no_space_on_device);
    return rename_folder(from, to);
  };
  const RenameFolder refused = [](const fs::path&, const fs::path&) {
    return std::make_error_code(std::errc::permission_denied);
  };
  const ExchangeFolders exchange_fails = [](const fs::path&, const fs::path&) {
    return std::make_error_code(std::errc::io_error);
  };
  const std::vector<Case> cases = {
      {"an unmarked folder (a build tree)", false, fill_new_copy, exchange_folders, rename_folder, "no install marker"},
      {"a failed unpack", true,
       [](const fs::path& receiving) -> webshell::Result<void> {
         // Writes a partial file first, to show that the receiving folder is removed even when the
         // fill wrote into it.
         write_bytes(receiving / "half", "x");
         return webshell::make_error("the update package is damaged");
       },
       exchange_folders, rename_folder, "the update package is damaged"},
      {"a new copy without the marker", true,
       [](const fs::path& receiving) -> webshell::Result<void> {
         // Writes no marker, so the result must be refused as not an installed copy.
         write_bytes(receiving / "jotspark", "new");
         return {};
       },
       exchange_folders, rename_folder, "the update package is not an installed copy of the program"},
      {"the swap is refused", true, fill_new_copy, refused, rename_folder, "Failed to move the new app into place"},
      {"the swap fails", true, fill_new_copy, exchange_fails, rename_folder,
       "cannot move the new copy into place: Input/output error"},
      {"no swap, and the old copy cannot be moved aside", true, fill_new_copy, cannot_exchange, refused,
       "Failed to move the new app into place"},
      {"no swap, and the new copy cannot be moved in", true, fill_new_copy, cannot_exchange, second_rename_fails,
       "cannot move the new copy into place: No space left on device"},
  };
  // Each case gets a fresh directory, so one case's leftovers cannot hide another's.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path bundle = make_install(dir.path());
    if (!c.marked) fs::remove(bundle / kInstallMarker);
    // Taken after the marker is removed, so the unmarked case is compared with its own state.
    const auto before = snapshot(bundle);
    auto replaced = replace_bundle(bundle, c.fill, c.rename, c.exchange);
    ASSERT_FALSE(replaced);
    EXPECT_NE(replaced.error().find(c.error), std::string::npos) << replaced.error();
    // The installed copy must match its snapshot from before the failed call.
    EXPECT_EQ(snapshot(bundle), before);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"Jotspark"}));
  }
}

TEST(BundleInstall, KeepsTheOldCopyWhenItCannotBeMovedBack) {
  TempDir dir;
  const fs::path bundle = make_install(dir.path());
  auto calls = std::make_shared<int>(0);
  // The first rename, which moves the old copy aside, succeeds and every later one fails. The new
  // copy then cannot go in and the old one cannot come back, so the error must say where the old
  // one was kept.
  auto replaced = replace_bundle(
      bundle, fill_new_copy,
      [calls](const fs::path& from, const fs::path& to) {
        return ++*calls == 1 ? rename_folder(from, to) : std::make_error_code(std::errc::io_error);
      },
      cannot_exchange);
  ASSERT_FALSE(replaced);
  EXPECT_NE(replaced.error().find("it is kept at"), std::string::npos) << replaced.error();
  // The kept folder's path is read from between the first pair of backquotes in the message.
  const std::string kept = replaced.error().substr(replaced.error().find('`') + 1);
  EXPECT_TRUE(fs::exists(fs::path(kept.substr(0, kept.find('`'))) / "jotspark"));
}

TEST(BundleInstall, SwapsTwoFoldersInOneStep) {
  TempDir dir;
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "b");
  write_bytes(dir.path() / "a" / "file", "a");
  write_bytes(dir.path() / "b" / "file", "b");
  // exchange_folders returns an error code, so a false result means the swap succeeded.
  ASSERT_FALSE(exchange_folders(dir.path() / "a", dir.path() / "b"));
  EXPECT_EQ(read_text(dir.path() / "a" / "file"), "b");
  EXPECT_EQ(read_text(dir.path() / "b" / "file"), "a");
  // Swapping with a missing folder must report an error.
  EXPECT_TRUE(exchange_folders(dir.path() / "a", dir.path() / "missing"));
}

// What an install stopped midway leaves beside the installed folder goes at the next start; what
// only looks like it, or lies beside a folder that is no install, stays.
TEST(BundleInstall, RemovesWhatAnInstallStoppedMidwayLeftBeside) {
  struct Case {
    const char* name;
    bool marked;
    std::vector<std::string> beside;
    std::vector<std::string> left;
  };
  // Only names shaped like the first case's are removed. A shorter suffix, an extra "-more",
  // another folder's name or an ordinary name stays, and so does everything beside an unmarked
  // folder.
  const std::vector<Case> cases = {
      {"a receiving and a holding folder", true, {".Jotspark.update-a1B2c3", ".Jotspark.previous-Zz9Yy8"}, {}},
      {"other folders and files", true,
       {".Jotspark.update-short", ".Other.update-a1B2c3", "notes", ".Jotspark.previous-a1B2c3-more"},
       {".Jotspark.previous-a1B2c3-more", ".Jotspark.update-short", ".Other.update-a1B2c3", "notes"}},
      {"beside a folder that is no install", false, {".Jotspark.update-a1B2c3"}, {".Jotspark.update-a1B2c3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path bundle = make_install(dir.path());
    if (!c.marked) fs::remove(bundle / kInstallMarker);
    for (const auto& name : c.beside) {
      // Each leftover holds a nested folder with a file, so removing it takes a recursive delete.
      fs::create_directories(dir.path() / name / "current_app");
      write_bytes(dir.path() / name / "current_app" / "jotspark", "old program");
    }
    const auto before = snapshot(bundle);
    // Returns nothing, so the outcome is read from the parent folder's contents.
    remove_install_leftovers(bundle);
    std::vector<std::string> expected = c.left;
    // The installed folder itself is always expected to remain.
    expected.push_back("Jotspark");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path()), expected);
    EXPECT_EQ(snapshot(bundle), before);
  }
}

}  // namespace
}  // namespace updater
