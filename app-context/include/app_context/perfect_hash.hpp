#pragma once
// The perfect hash of the asset table (hash and displace). asset-gen searches, per bucket, a
// displacement that sends every key of that bucket to a free slot; a look-up then costs two
// hashes and one key comparison. Shared by the generator and the look-up, so both agree.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace app_context {

constexpr std::uint64_t asset_key_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ (seed * 0x9e3779b97f4a7c15ull);  // FNV-1a, seeded
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  // FNV's low bits are weak and slots are chosen modulo a small count: finish with a full mix.
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h;
}

constexpr std::size_t asset_bucket(std::string_view key, std::size_t bucket_count) {
  return static_cast<std::size_t>(asset_key_hash(key, 0) % bucket_count);
}

constexpr std::size_t asset_slot(std::string_view key, std::uint32_t displacement, std::size_t slot_count) {
  return static_cast<std::size_t>(asset_key_hash(key, std::uint64_t{displacement} + 1) % slot_count);
}

}  // namespace app_context
