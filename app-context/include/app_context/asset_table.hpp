#pragma once
// The front end's build output, compiled into the program by tools/asset-gen, and the
// answers of the app-page scheme.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_context/app_page_origin.hpp"

namespace app_context {

// One file of the build output, stored brotli-compressed in the program image.
struct AssetEntry {
  std::string_view key;     // path from the output's root, beginning with "/"; empty: free slot
  std::string_view stored;  // compressed bytes
  std::size_t plainSize;
};

// Constant data: a hash-and-displace perfect hash over the keys (see perfect_hash.hpp).
struct AssetTable {
  std::span<const std::uint32_t> displacements;  // one per bucket
  std::span<const AssetEntry> slots;
  // "'sha256-<base64>'" per script file, in key order. No policy is configured, so it is never applied.
  std::span<const std::string_view> scriptHashes;
};

// The table generated from the front-end build output.
extern const AssetTable frontend_assets;

const AssetEntry* find_asset(const AssetTable& table, std::string_view key);

// Plain bytes of the entry with exactly this key; nothing when absent or when the stored form is damaged.
std::optional<std::string> lookup_asset(const AssetTable& table, std::string_view key);
std::optional<std::string> lookup_asset(std::string_view key);

struct PageResponse {
  int status;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The answer to any request of the app-page scheme, whatever its method.
PageResponse serve_page(const AssetTable& table, std::string_view request_uri);
PageResponse serve_page(std::string_view request_uri);

}  // namespace app_context
