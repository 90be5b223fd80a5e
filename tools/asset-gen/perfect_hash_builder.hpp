#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace asset_gen {

struct PerfectHash {
  std::vector<std::uint32_t> displacements;  // per bucket
  std::vector<std::size_t> slotOfKey;        // slot of keys[i]
  std::size_t slotCount;
};

// Distinct keys in, a collision-free placement out; nothing when no displacement up to the
// search limit fits (only conceivable for pathological key sets).
std::optional<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys);

}  // namespace asset_gen
