// asset-gen: build-time packer of the front-end output and the window icon.
//   asset-gen check  <front-end output dir> <stamp file>   rewrites the stamp only when the files changed
//   asset-gen assets <front-end output dir> <out.cpp>
//   asset-gen icon   <png file> <out.cpp>
// Outputs are rewritten only when their text changes, so an unchanged input never recompiles.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "asset_files.hpp"
#include "png_rgba.hpp"
#include "table_source.hpp"

namespace {

void write_if_changed(const std::string& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream old;
    old << in.rdbuf();
    if (in && old.str() == text) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

int usage() {
  std::cerr << "usage: asset-gen check|assets <front-end output dir> <out> | asset-gen icon <png> <out.cpp>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  std::string mode = argv[1];
  try {
    if (mode == "check")
      write_if_changed(argv[3], asset_gen::describe_asset_files(asset_gen::read_asset_files(argv[2])));
    else if (mode == "assets")
      write_if_changed(argv[3], asset_gen::asset_table_source(asset_gen::pack_assets(asset_gen::read_asset_files(argv[2]))));
    else if (mode == "icon")
      write_if_changed(argv[3], asset_gen::window_icon_source(asset_gen::decode_png_rgba(argv[2])));
    else
      return usage();
  } catch (const std::exception& e) {
    std::cerr << "asset-gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
