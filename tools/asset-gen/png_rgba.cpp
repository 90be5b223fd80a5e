/*
 * Decodes a PNG file with libpng's simplified API into 8-bit RGBA rows; the format is set after
 * the header is read, so the buffer size follows from the real width and height.
 */
#include "png_rgba.hpp"

#include <png.h>

#include <stdexcept>

namespace asset_gen {

RgbaImage decode_png_rgba(const std::filesystem::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  auto fail = [&](const char* what) {
    // libpng's own message is preferred; the fallback text is used only when it left none.
    std::string message = "cannot decode " + file.string() + ": " + (image.message[0] ? image.message : what);
    // The image is freed before the error is thrown.
    png_image_free(&image);
    return std::runtime_error(message);
  };
  if (!png_image_begin_read_from_file(&image, file.c_str())) throw fail("not a PNG file");
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out{image.width, image.height, std::string(PNG_IMAGE_SIZE(image), '\0')};
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) throw fail("damaged PNG data");
  return out;
}

}  // namespace asset_gen
