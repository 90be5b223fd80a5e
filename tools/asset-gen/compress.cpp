/*
 * Compresses with brotli at top quality and the largest window into a buffer sized to the
 * encoder's worst-case bound, then trims it to the bytes written.
 */
#include "compress.hpp"

#include <brotli/encode.h>

#include <stdexcept>

namespace asset_gen {

std::string brotli_compress(std::string_view plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  // The bound is zero when the input is too large to compress.
  if (out.empty()) throw std::runtime_error("input too large to compress");
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const uint8_t*>(plain.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

}  // namespace asset_gen
