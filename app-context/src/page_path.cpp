/*
 * Turns a request URI into the name of a page asset. The query and fragment are dropped, and the
 * app page origin must be a prefix. The path is then percent-decoded, made into valid UTF-8, and
 * its first character is removed. A URI outside the origin, or an empty path, maps to
 * "index.html".
 */
#include "app_context/page_path.hpp"

#include "app_context/asset_table.hpp"
#include "app_context/utf8.hpp"

namespace app_context {
namespace {

// Returns -1 for a non-hex character, which percent_decode uses to leave a malformed escape alone.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits after it, as in "%zz" or a trailing "%4", is copied literally.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      // For example "%2F" gives 2*16 + 15 = 47, which is "/".
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Length in bytes of the first character of valid UTF-8 text.
std::size_t first_character_length(std::string_view text) {
  unsigned char lead = static_cast<unsigned char>(text[0]);
  // Relies on to_valid_utf8 having run first. Any byte left at or above 0x80 is a real lead byte,
  // and the U+FFFD replacement (lead 0xEF) counts as 3 bytes.
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

std::string page_name_from_uri(std::string_view request_uri) {
  std::string_view uri = request_uri.substr(0, request_uri.find_first_of("?#"));
  // A URI that does not start with the origin yields an empty path and so falls through to
  // "index.html".
  std::string_view path = uri.starts_with(app_page_origin) ? uri.substr(app_page_origin.size()) : std::string_view();
  // Only one trailing slash is removed, so "/docs/" names "docs".
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.empty()) return "index.html";
  std::string decoded = to_valid_utf8(percent_decode(path));
  // For example, a path of "/a%20b.html" decodes to "/a b.html", and dropping its first character
  // gives "a b.html".
  return decoded.substr(first_character_length(decoded));
}

}  // namespace app_context
