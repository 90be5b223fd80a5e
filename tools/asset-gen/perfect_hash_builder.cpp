/*
 * Searches for a minimal perfect hash over the asset keys. Keys are spread over buckets of about
 * four by asset_bucket; then each bucket, fullest first, gets the smallest displacement for which
 * asset_slot sends all its keys to distinct free slots. The result keeps each bucket's
 * displacement and each key's slot, so a look-up can recompute the slot from the key alone.
 */
#include "perfect_hash_builder.hpp"

#include <algorithm>
#include <numeric>

#include "app_context/perfect_hash.hpp"

namespace asset_gen {

namespace {
constexpr std::size_t keys_per_bucket = 4;
constexpr std::uint32_t displacement_limit = 1u << 24;
}  // namespace

std::optional<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys) {
  PerfectHash result;
  // One slot per key, and one slot even for no keys; 13 keys give 13 slots and (13 + 3) / 4 = 4
  // buckets.
  result.slotCount = std::max<std::size_t>(keys.size(), 1);
  std::size_t bucket_count = std::max<std::size_t>((keys.size() + keys_per_bucket - 1) / keys_per_bucket, 1);
  result.displacements.assign(bucket_count, 0);
  result.slotOfKey.assign(keys.size(), 0);

  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < keys.size(); ++i) buckets[app_context::asset_bucket(keys[i], bucket_count)].push_back(i);

  // Fullest buckets first, while most slots are still free.
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  std::vector<bool> taken(result.slotCount, false);
  std::vector<std::size_t> trial;
  for (std::size_t b : order) {
    if (buckets[b].empty()) continue;
    bool placed = false;
    // Displacements are tried from 0 upward, at most 2^24 per bucket.
    for (std::uint32_t d = 0; d < displacement_limit && !placed; ++d) {
      trial.clear();
      for (std::size_t key : buckets[b]) {
        std::size_t slot = app_context::asset_slot(keys[key], d, result.slotCount);
        // A slot already taken, or used by an earlier key of the same bucket, rules this
        // displacement out.
        if (taken[slot] || std::find(trial.begin(), trial.end(), slot) != trial.end()) break;
        trial.push_back(slot);
      }
      // A short trial means the loop above stopped at a clash.
      if (trial.size() != buckets[b].size()) continue;
      for (std::size_t k = 0; k < trial.size(); ++k) {
        taken[trial[k]] = true;
        result.slotOfKey[buckets[b][k]] = trial[k];
      }
      result.displacements[b] = d;
      placed = true;
    }
    // One bucket with no fitting displacement fails the whole build.
    if (!placed) return std::nullopt;
  }
  return result;
}

}  // namespace asset_gen
