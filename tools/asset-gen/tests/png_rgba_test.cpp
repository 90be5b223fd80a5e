/*
 * Checks decode_png_rgba on fixture files: straight RGBA rows for a two-pixel image, and
 * std::runtime_error for a file that is no PNG and for a missing one.
 */
#include "png_rgba.hpp"

#include <gtest/gtest.h>

namespace {

const std::filesystem::path fixtures = ASSET_GEN_FIXTURES;

// two_pixels.png: opaque red, then blue at alpha 127.
TEST(DecodePngRgba, GivesStraightRgbaRowsFromTheTop) {
  auto image = asset_gen::decode_png_rgba(fixtures / "two_pixels.png");
  EXPECT_EQ(image.width, 2u);
  EXPECT_EQ(image.height, 1u);
  // Two pixels of 4 bytes; blue stays at 0xFF beside alpha 0x7F, so the colours are not
  // premultiplied.
  EXPECT_EQ(image.pixels, std::string("\xFF\x00\x00\xFF\x00\x00\xFF\x7F", 8));
}

TEST(DecodePngRgba, RefusesAFileThatIsNoPngAndNamesIt) {
  try {
    asset_gen::decode_png_rgba(fixtures / "not_a_png.png");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("not_a_png.png"), std::string::npos) << e.what();
  }
  // A missing file throws too.
  EXPECT_THROW(asset_gen::decode_png_rgba(fixtures / "missing.png"), std::runtime_error);
}

}  // namespace
