/*
 * Turns the front end's build folder into key-and-bytes records and into a text whose change marks
 * a need to repack. read_asset_files walks the folder recursively, reading each regular file in
 * binary and keying it by its root-relative path with forward slashes and a leading slash;
 * describe_asset_files writes one line of key, size and SHA-256 per record.
 */
#include "asset_files.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "digest.hpp"

namespace asset_gen {

namespace fs = std::filesystem;

std::vector<AssetFile> read_asset_files(const fs::path& root) {
  if (!fs::is_directory(root))
    throw std::runtime_error("front-end build output not found at " + root.string() +
                             ": build the front end first (npx vite build --config "
                             "apps/desktop-frontend/vite.config.ts, or ./dev build, which builds in order)");
  std::vector<AssetFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) throw std::runtime_error("cannot read " + entry.path().string());
    files.push_back({"/" + entry.path().lexically_relative(root).generic_string(), std::move(bytes).str()});
  }
  // Sorting makes the result independent of the order in which the directory is walked.
  std::sort(files.begin(), files.end(), [](const AssetFile& a, const AssetFile& b) { return a.key < b.key; });
  return files;
}

std::string describe_asset_files(const std::vector<AssetFile>& files) {
  std::string text;
  for (const auto& f : files) text += f.key + " " + std::to_string(f.bytes.size()) + " " + sha256_base64(f.bytes) + "\n";
  return text;
}

}  // namespace asset_gen
