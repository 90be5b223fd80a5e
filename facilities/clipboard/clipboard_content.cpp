/*
 * Pure helpers that decide which clipboard types stand for HTML, RTF and text, and turn raw
 * clipboard bytes into UTF-8. `decode_markup` chooses by byte-order mark: UTF-16 is converted here
 * through `utf16_to_utf8` and `append_utf8`, and anything else is repaired with `to_valid_utf8`.
 * `decode_rtf` hands Unicode input to `decode_markup`; for bytes that are not valid UTF-8 it
 * writes each byte above 0x7F as an RTF escape.
 */
#include "clipboard_content.hpp"

#include <algorithm>
#include <cstdint>

#include <app_context/utf8.hpp>

namespace clipboard {
namespace {

// Lowers ASCII letters only; other bytes pass through unchanged.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Exact, case-sensitive match.
bool offers(const std::vector<std::string>& targets, std::string_view target) {
  return std::find(targets.begin(), targets.end(), target) != targets.end();
}

// Encodes one code point in one to four bytes; for example, 0xE9 gives 0xC3 0xA9. Callers pass at
// most 0x10FFFF.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

constexpr char32_t kReplacement = 0xFFFD;

// UTF-16 without its byte-order mark; lone surrogates and a dangling odd byte become U+FFFD.
std::string utf16_to_utf8(std::string_view bytes, bool little_endian) {
  // Combines two bytes in the given order; little-endian 0x3C 0x00 gives 0x003C.
  auto unit_at = [&](size_t i) {
    const auto first = static_cast<uint8_t>(bytes[i]);
    const auto second = static_cast<uint8_t>(bytes[i + 1]);
    return static_cast<char16_t>(little_endian ? first | (second << 8) : (first << 8) | second);
  };
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  // Stops before a lone final byte, leaving `i` pointing at it.
  for (; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = unit_at(i);
    // A high surrogate is paired only when a whole second unit follows it.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t next = unit_at(i + 2);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // For example, 0xD801 followed by 0xDC37 gives 0x10000 + (0x01 << 10) + 0x37 = 0x10437.
        append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (next - 0xDC00));
        // Skips the low surrogate that was just consumed.
        i += 2;
        continue;
      }
    }
    // An unpaired high surrogate, or a low surrogate on its own, becomes U+FFFD.
    append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
  }
  // An odd byte left at the end becomes U+FFFD.
  if (i < bytes.size()) append_utf8(out, kReplacement);
  return out;
}

}  // namespace

bool offers_html(const std::vector<std::string>& targets) { return offers(targets, kHtmlTarget); }

std::string rtf_target(const std::vector<std::string>& targets) {
  // Checks types in `kRtfTargets` order, so the first match is the most preferred.
  for (const auto target : kRtfTargets) {
    if (offers(targets, target)) return std::string(target);
  }
  return {};
}

bool offers_text(const std::vector<std::string>& targets) {
  // Matching ignores case, so "TEXT" and "text/plain;charset=UTF-8" both count.
  return std::any_of(targets.begin(), targets.end(), [](const std::string& target) {
    const std::string name = lower(target);
    return name == "utf8_string" || name == "string" || name == "text" || name == "compound_text" ||
           name == "text/plain" || name == "text/plain;charset=utf-8";
  });
}

std::string decode_markup(std::string_view bytes) {
  std::string text;
  // The mark FF FE means little-endian and FE FF big-endian; `substr(2)` drops the mark before
  // converting.
  if (bytes.starts_with("\xFF\xFE")) {
    text = utf16_to_utf8(bytes.substr(2), true);
  } else if (bytes.starts_with("\xFE\xFF")) {
    text = utf16_to_utf8(bytes.substr(2), false);
  } else {
    // A UTF-8 byte-order mark is dropped rather than decoded into text.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    text = app_context::to_valid_utf8(bytes);
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::string decode_rtf(std::string_view bytes) {
  // `body` leaves out a UTF-8 byte-order mark, so the validity check and the escaping both ignore
  // it.
  std::string_view body = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
  // The bytes count as valid UTF-8 only when repairing them changes nothing. `bytes` itself is
  // passed on, because `decode_markup` strips the mark.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || app_context::to_valid_utf8(body) == body) {
    return decode_markup(bytes);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(body.size());
  // Bytes below 0x80, including existing backslash escapes, are copied unchanged; each higher byte
  // becomes \'hh in lowercase hex, so 0xE9 becomes \'e9.
  for (const char c : body) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += "\\'";
      text += kHex[byte >> 4];
      text += kHex[byte & 0x0F];
    }
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace clipboard
