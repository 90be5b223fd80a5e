/*
 * Checks read_asset_files against a fixture folder, and that describe_asset_files changes whenever
 * a file's content or key changes.
 */
#include "asset_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// ASSET_GEN_FIXTURES must be defined when this test is compiled.
const fs::path fixtures = ASSET_GEN_FIXTURES;

TEST(ReadAssetFiles, KeysAreRootRelativeWithForwardSlashesInSortedOrder) {
  auto files = asset_gen::read_asset_files(fixtures / "site");
  std::vector<std::string> keys;
  for (const auto& f : files) keys.push_back(f.key);
  // Keys sort byte by byte: "/assets/..." before "/index.html" because 'a' comes before 'i', and
  // "/nested/..." last.
  EXPECT_EQ(keys, (std::vector<std::string>{"/assets/app.js", "/assets/lib.mjs", "/assets/style.css", "/index.html",
                                            "/nested/deep/note.txt"}));
  // Index 3 is "/index.html" in that sorted order.
  EXPECT_EQ(files[3].bytes, "<!doctype html>\n<title>fixture</title>\n");
}

TEST(ReadAssetFiles, AMissingOutputFolderAsksForTheFrontEndBuild) {
  try {
    asset_gen::read_asset_files(fixtures / "no-such-build");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-build"), std::string::npos) << e.what();
    // The message must name the missing folder and tell how to build the front end.
    EXPECT_NE(std::string(e.what()).find("build the front end first"), std::string::npos) << e.what();
  }
}

// The description decides whether the table is packed again: a change that keeps the file's
// size must still show.
TEST(DescribeAssetFiles, ChangesWithContentOfTheSameSize) {
  std::vector<asset_gen::AssetFile> before = {{"/index.html", "<p>a</p>"}, {"/sw.js", "x"}};
  auto after = before;
  // Both bodies are 8 bytes, so only the hash in the description can tell them apart.
  after[0].bytes = "<p>b</p>";
  EXPECT_EQ(asset_gen::describe_asset_files(before), asset_gen::describe_asset_files(before));
  EXPECT_NE(asset_gen::describe_asset_files(before), asset_gen::describe_asset_files(after));
  auto renamed = before;
  renamed[1].key = "/sw2.js";
  // A renamed file must change the description too.
  EXPECT_NE(asset_gen::describe_asset_files(before), asset_gen::describe_asset_files(renamed));
}

}  // namespace
