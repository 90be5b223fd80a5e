#pragma once
// An asset table built in memory the way asset-gen lays out the generated one, for tests that
// need small or deliberately damaged tables.
#include <stdexcept>
#include <string>
#include <vector>

#include "app_context/asset_table.hpp"
#include "asset_files.hpp"
#include "perfect_hash_builder.hpp"
#include "table_source.hpp"

namespace asset_gen {

class FixtureTable {
 public:
  explicit FixtureTable(const std::vector<AssetFile>& files) : packed_(pack_assets(files)) {
    std::vector<std::string> keys;
    for (const auto& p : packed_) keys.push_back(p.key);
    auto hash = build_perfect_hash(keys);
    if (!hash) throw std::runtime_error("no perfect hash");
    displacements_ = hash->displacements;
    slots_.assign(hash->slotCount, app_context::AssetEntry{{}, {}, 0});
    for (std::size_t i = 0; i < packed_.size(); ++i)
      slots_[hash->slotOfKey[i]] = {packed_[i].key, packed_[i].stored, packed_[i].plainSize};
    table_ = {displacements_, slots_, {}};
  }
  FixtureTable(const FixtureTable&) = delete;
  FixtureTable& operator=(const FixtureTable&) = delete;

  const app_context::AssetTable& table() const { return table_; }

  // The slot of `key`, to damage it.
  app_context::AssetEntry& entry(std::string_view key) {
    for (auto& e : slots_)
      if (e.key == key) return e;
    throw std::out_of_range(std::string(key));
  }

 private:
  std::vector<PackedAsset> packed_;
  std::vector<std::uint32_t> displacements_;
  std::vector<app_context::AssetEntry> slots_;
  app_context::AssetTable table_;
};

}  // namespace asset_gen
