#pragma once
#include <string>
#include <string_view>

namespace asset_gen {

// Brotli at its highest quality; the table is built once per front-end build.
std::string brotli_compress(std::string_view plain);

}  // namespace asset_gen
