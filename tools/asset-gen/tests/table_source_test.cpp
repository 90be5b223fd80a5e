/*
 * Tests pack_assets through FixtureTable: stored brotli forms must decompress to the original
 * bytes for empty, binary and large files, and only .js and .mjs files get a script hash.
 */
#include "table_source.hpp"

#include <gtest/gtest.h>

#include "digest.hpp"
#include "fixture_table.hpp"

namespace {

TEST(PackAssets, StoredFormsDecompressToThePlainBytes) {
  std::string big;
  // 20000 lines over only 97 distinct texts repeat heavily, so the stored form must be under a
  // twentieth of the plain size.
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i % 97) + "\n";
  std::vector<asset_gen::AssetFile> files = {
      {"/empty.txt", ""}, {"/binary.bin", std::string("\x00\xFF\x80\x7F\x00", 5)}, {"/big.txt", big}};
  asset_gen::FixtureTable fixture(files);
  for (const auto& f : files) {
    const auto* entry = app_context::find_asset(fixture.table(), f.key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->plainSize, f.bytes.size());
    EXPECT_EQ(app_context::lookup_asset(fixture.table(), f.key), f.bytes) << f.key;
  }
  EXPECT_LT(fixture.entry("/big.txt").stored.size(), big.size() / 20);
}

TEST(PackAssets, OnlyScriptsGetAScriptHash) {
  auto packed = asset_gen::pack_assets({{"/a.js", "1"}, {"/b.mjs", "2"}, {"/a.js.map", "3"}, {"/c.css", "4"},
                                        {"/index.html", "<script>5</script>"}});
  std::vector<std::string> hashes;
  for (const auto& p : packed) hashes.push_back(p.scriptHash);
  // Results keep the input order; a source map, a style sheet and a page with an inline script get
  // an empty hash.
  EXPECT_EQ(hashes, (std::vector<std::string>{asset_gen::script_hash_source("1"), asset_gen::script_hash_source("2"),
                                              "", "", ""}));
}

}  // namespace
