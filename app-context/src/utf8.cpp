/*
 * Copies bytes, replacing ill-formed UTF-8 with U+FFFD. Overlong forms, surrogates and values
 * above U+10FFFF are rejected by narrowing the allowed range of the second byte.
 */
#include "app_context/utf8.hpp"

namespace app_context {

std::string to_valid_utf8(std::string_view bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;  // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;  // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      out += replacement;
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k < length && i + k < bytes.size(); ++k) {
      unsigned char c = static_cast<unsigned char>(bytes[i + k]);
      if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) break;
    }
    if (k == length)
      out.append(bytes.substr(i, length));
    else
      out += replacement;
    // Advances only past the bytes that fit, so the offending byte is read again as a new lead.
    // For example, E2 82 41 gives one U+FFFD followed by "A", and a sequence cut off at the end
    // gives one U+FFFD.
    i += k;
  }
  return out;
}

}  // namespace app_context
