/*
 * Tests build_perfect_hash on several key sets: each key's slot, recomputed the way the look-up
 * does it, must equal the builder's and belong to no other key. FixtureTable then lays real tables
 * out in memory to check that find_asset returns an entry only for a byte-exact key, and nothing
 * from an empty table.
 */
#include "perfect_hash_builder.hpp"

#include <gtest/gtest.h>

#include <set>

#include "app_context/asset_table.hpp"
#include "app_context/perfect_hash.hpp"
#include "fixture_table.hpp"

namespace {

std::vector<std::string> numbered_keys(std::size_t count) {
  std::vector<std::string> keys;
  // Many keys that differ only in a few digits.
  for (std::size_t i = 0; i < count; ++i) keys.push_back("/assets/chunk-" + std::to_string(i) + ".js");
  return keys;
}

// Names shaped like a real front-end build: hashed bundles, source maps and a service worker.
const std::vector<std::string> front_end_like_keys = {
    "/index.html", "/assets/index-CCGBK6xb.js", "/assets/index-B_PcNUz7.css", "/assets/browser-D2ECHaxX.js",
    "/128x128.png", "/manifest.webmanifest", "/registerSW.js", "/sw.js", "/workbox-5ffe50d4.js",
    "/assets/index-CCGBK6xb.js.map", "/assets/browser-D2ECHaxX.js.map", "/sw.js.map", "/workbox-5ffe50d4.js.map"};

struct KeySet {
  const char* name;
  std::vector<std::string> keys;
};

// Each KeySet runs the placement test once.
class PerfectHashPlacement : public testing::TestWithParam<KeySet> {};

// The look-up recomputes each slot from the key alone: it must land exactly where the builder
// put the key, and no two keys may share a slot.
TEST_P(PerfectHashPlacement, EveryKeyHasItsOwnSlotThatTheLookUpFinds) {
  const auto& keys = GetParam().keys;
  auto hash = asset_gen::build_perfect_hash(keys);
  ASSERT_TRUE(hash);
  // The slot count equals the key count, with one slot for no keys.
  EXPECT_EQ(hash->slotCount, std::max<std::size_t>(keys.size(), 1));
  std::set<std::size_t> used;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The bucket count is read back from the number of displacements, as the look-up must do.
    std::size_t bucket = app_context::asset_bucket(keys[i], hash->displacements.size());
    std::size_t slot = app_context::asset_slot(keys[i], hash->displacements[bucket], hash->slotCount);
    EXPECT_EQ(slot, hash->slotOfKey[i]) << keys[i];
    // insert returns false when the slot was already used by another key.
    EXPECT_TRUE(used.insert(slot).second) << "shared slot for " << keys[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    KeySets, PerfectHashPlacement,
    testing::Values(KeySet{"empty", {}}, KeySet{"one", {"/index.html"}}, KeySet{"front_end", front_end_like_keys},
                    KeySet{"one_byte_apart", {"/a", "/b", "/c", "/A", "/a/", std::string("/a\0", 3)}},
                    KeySet{"thousand", numbered_keys(1000)}),
    [](const testing::TestParamInfo<KeySet>& info) { return std::string(info.param.name); });

// A key is found only when the stored key equals it byte for byte; anything else that hashes
// to an occupied slot is refused.
TEST(PerfectHashLookUp, FindsEveryKeyAndRefusesNearMisses) {
  std::vector<asset_gen::AssetFile> files;
  for (const auto& key : front_end_like_keys) files.push_back({key, "bytes of " + key});
  // FixtureTable packs each file and puts it in the slot the builder chose.
  asset_gen::FixtureTable fixture(files);

  for (const auto& key : front_end_like_keys) {
    const app_context::AssetEntry* entry = app_context::find_asset(fixture.table(), key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(entry->key, key);
  }
  const std::vector<std::string> near_misses = {
      "", "/", "index.html", "/Index.html", "/index.htm", "/index.html/", "/index.html ", "//index.html",
      std::string("/index.html\0", 12), "/assets/index-ccgbk6xb.js", "/sw.js.mapx", "/sw", "/128x128.PNG"};
  for (const auto& key : near_misses) EXPECT_EQ(app_context::find_asset(fixture.table(), key), nullptr) << key;
}

TEST(PerfectHashLookUp, AnEmptyTableFindsNothing) {
  // No files give one slot holding an empty key, so even "" must not be matched by that filler
  // slot.
  asset_gen::FixtureTable fixture({});
  EXPECT_EQ(app_context::find_asset(fixture.table(), "/index.html"), nullptr);
  EXPECT_EQ(app_context::find_asset(fixture.table(), ""), nullptr);
}

}  // namespace
