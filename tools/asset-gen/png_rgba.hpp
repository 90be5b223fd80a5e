#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace asset_gen {

struct RgbaImage {
  std::uint32_t width;
  std::uint32_t height;
  std::string pixels;  // rows from the top, 4 bytes per pixel: red, green, blue, alpha
};

// Throws std::runtime_error naming the file when it is not a readable PNG.
RgbaImage decode_png_rgba(const std::filesystem::path& file);

}  // namespace asset_gen
