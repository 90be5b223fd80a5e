// Clipboard markup of any bytes decodes to valid UTF-8 without trailing NULs; valid UTF-8 text
// comes back unchanged, bare or behind a UTF-8 byte-order mark, and so does its UTF-16 form
// behind either byte-order mark. RTF decodes the same way, except that 8-bit bytes that are not
// UTF-8 come back as ASCII escapes.
#include <clipboard_content.hpp>

#include <app_context/utf8.hpp>

#include <algorithm>
#include <string>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

namespace {

// The code points of valid UTF-8 text.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += point;
    i += length;
  }
  return out;
}

std::string utf16_with_bom(std::string_view text, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  const auto put = [&](unsigned unit) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += little_endian ? low : high;
    out += little_endian ? high : low;
  };
  for (const char32_t point : code_points(text)) {
    if (point < 0x10000) {
      put(point);
    } else {
      put(0xD800 + ((point - 0x10000) >> 10));
      put(0xDC00 + ((point - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = fuzz::as_text(data, size);
  const std::string text = clipboard::decode_markup(bytes);
  FUZZ_CHECK(app_context::to_valid_utf8(text) == text);
  FUZZ_CHECK(text.empty() || text.back() != '\0');
  const std::string rtf = clipboard::decode_rtf(bytes);
  FUZZ_CHECK(app_context::to_valid_utf8(rtf) == rtf);
  FUZZ_CHECK(rtf.empty() || rtf.back() != '\0');
  const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  const std::string_view body = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
  if (utf16 || app_context::to_valid_utf8(body) == body) {
    FUZZ_CHECK(rtf == text);
  } else {
    FUZZ_CHECK(std::all_of(rtf.begin(), rtf.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  }
  if (app_context::to_valid_utf8(bytes) != bytes || bytes.starts_with("\xEF\xBB\xBF") || bytes.ends_with('\0')) return 0;
  FUZZ_CHECK(text == bytes);
  FUZZ_CHECK(clipboard::decode_markup("\xEF\xBB\xBF" + std::string(bytes)) == bytes);
  FUZZ_CHECK(clipboard::decode_markup(utf16_with_bom(bytes, true)) == bytes);
  FUZZ_CHECK(clipboard::decode_markup(utf16_with_bom(bytes, false)) == bytes);
  return 0;
}
