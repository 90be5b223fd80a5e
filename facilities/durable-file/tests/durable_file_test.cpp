// Whole replacement of a file and the removal of what interrupted replacements left beside it.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "durable_file.hpp"

namespace durable_file {
namespace {

namespace fs = std::filesystem;

// Each test gets its own fresh folder under /tmp, removed with everything in it afterwards.
class DurableFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/durable-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root_;
};

TEST_F(DurableFile, ReplacesTheFileWholeAndSaysWhatFailed) {
  const fs::path file = root_ / "entry.desktop";
  ASSERT_FALSE(replace_file(file, "first"));
  ASSERT_FALSE(replace_file(file, "second"));
  EXPECT_EQ(read(file), "second");
  // Only the file itself is in the folder: neither replacement left its temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1) << "nothing beside";

  // The parent folder does not exist, so creating the temporary file fails with ENOENT.
  const auto missing = replace_file(root_ / "absent" / "entry.desktop", "x");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->what, "cannot create");
  EXPECT_EQ(missing->error, ENOENT);
  fs::create_directories(root_ / "occupied" / "content");
  // The target is a folder that holds something, so the rename fails and the failure names the
  // target, not the temporary.
  const auto occupied = replace_file(root_ / "occupied", "x");
  ASSERT_TRUE(occupied);
  EXPECT_EQ(occupied->what, "cannot replace");
  EXPECT_EQ(occupied->path, root_ / "occupied");
  // The two entries are entry.desktop and occupied, so the failed rename removed its temporary
  // file.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2) << "no temporary file left";
}

// The pid of a process that has ended.
pid_t ended_process() {
  // The child is reaped at once, so kill on its pid then reports that no such process exists.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST_F(DurableFile, TemporaryFilesOfEndedWritesAreRemovedAndNothingElse) {
  const fs::path file = root_ / ".window-state.json";
  ASSERT_FALSE(replace_file(file, "{}"));
  const std::string gone = std::to_string(ended_process());
  const std::string running = std::to_string(getpid());
  // Only names with the file's prefix, a positive pid of a process that has ended, a dash and
  // digits are removed; "tmp--1-0" has an empty pid before its first dash and is kept.
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".window-state.json.tmp-" + gone + "-0", true},
      {".window-state.json.tmp-" + gone + "-17", true},
      {".window-state.json.tmp-" + running + "-0", false},  // a write under way
      {".window-state.json.tmp-" + gone, false},
      {".window-state.json.tmp-" + gone + "-", false},
      {".window-state.json.tmp-" + gone + "-1x", false},
      {".window-state.json.tmp--1-0", false},
      {".window-state.json.tmp-0-0", false},
      {"other.json.tmp-" + gone + "-0", false},
      {".window-state.json.bak", false},
  };
  // Each case gets half-written content, as a write cut short would leave.
  for (const auto& c : cases) std::ofstream(root_ / c.name) << "{\"main\": {";
  // A folder with a matching name is kept, because only regular files are removed.
  fs::create_directory(root_ / (".window-state.json.tmp-" + gone + "-3"));  // not a file of ours

  remove_stale_temporaries(file);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(root_ / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(root_ / (".window-state.json.tmp-" + gone + "-3")));
  EXPECT_EQ(read(file), "{}");
  // A missing folder ends the listing at once, without any error being reported.
  remove_stale_temporaries(root_ / "absent/.window-state.json");  // no folder: nothing to do
}

TEST_F(DurableFile, SyncingFoldersNeedsThemToBeThere) {
  fs::create_directories(root_ / "a" / "b");
  // A link to a missing target is not followed, so it does not make syncing fail.
  fs::create_symlink("/nonexistent", root_ / "a" / "link");
  EXPECT_FALSE(sync_folders(root_));
  const auto missing = sync_folders(root_ / "absent");
  ASSERT_TRUE(missing);
  // The error comes from listing the missing folder.
  EXPECT_EQ(missing->error, ENOENT);
}

}  // namespace
}  // namespace durable_file
