#pragma once
// What the clipboard's bytes mean: which types stand for HTML, RTF and text, how markup is decoded,
// and how much a page may be handed at once.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace clipboard {

// Larger content is refused rather than handed to a page.
inline constexpr std::size_t kMaxContentBytes = 4 * 1024 * 1024;

inline constexpr std::string_view kHtmlTarget = "text/html";
// The RTF types, in order of preference.
inline constexpr std::array<std::string_view, 3> kRtfTargets = {"text/rtf", "application/rtf", "text/richtext"};

bool offers_html(const std::vector<std::string>& targets);
// The first RTF type offered; empty when none is.
std::string rtf_target(const std::vector<std::string>& targets);
bool offers_text(const std::vector<std::string>& targets);

// HTML or RTF as programs put it on the clipboard: UTF-8, or UTF-16 with a byte-order mark. Returns valid
// UTF-8, each ill-formed sequence replaced by U+FFFD; trailing NUL characters are dropped.
std::string decode_markup(std::string_view bytes);

// RTF as programs put it on the clipboard: as `decode_markup` when it is UTF-8 or UTF-16 with a byte-order
// mark. RTF written in an 8-bit code page (bytes that are not UTF-8) keeps each byte above 0x7F as the RTF
// escape \'hh, which stands for the same byte and which a reader decodes with the document's code page.
std::string decode_rtf(std::string_view bytes);

}  // namespace clipboard
