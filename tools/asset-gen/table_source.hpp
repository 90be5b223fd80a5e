#pragma once
// The C++ text of the generated constant data.
#include <cstddef>
#include <string>
#include <vector>

#include "asset_files.hpp"
#include "png_rgba.hpp"

namespace asset_gen {

struct PackedAsset {
  std::string key;
  std::string stored;  // brotli form
  std::size_t plainSize;
  std::string scriptHash;  // empty unless the file is a script
};

// Compresses every file (in parallel: the big source maps dominate) and hashes the scripts.
std::vector<PackedAsset> pack_assets(const std::vector<AssetFile>& files);

// Defines app_context::frontend_assets. Throws std::runtime_error when no perfect hash is found.
std::string asset_table_source(const std::vector<PackedAsset>& assets);

// Defines app_context::generated_window_icon.
std::string window_icon_source(const RgbaImage& icon);

}  // namespace asset_gen
