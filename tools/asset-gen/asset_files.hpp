#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace asset_gen {

struct AssetFile {
  std::string key;    // path from the output's root, "/" first, "/" between folders
  std::string bytes;  // the file's plain bytes
};

// Every regular file under `root`, sorted by key. Throws std::runtime_error with a message for
// the build log when the folder is missing or a file cannot be read.
std::vector<AssetFile> read_asset_files(const std::filesystem::path& root);

// One line per file (key, size, SHA-256): changes exactly when the table's input changes.
std::string describe_asset_files(const std::vector<AssetFile>& files);

}  // namespace asset_gen
