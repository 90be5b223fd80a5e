/*
 * Picks a content type for a named resource. content_type_for first sniffs the bytes for known
 * binary magic numbers and then for an HTML opening tag, and only falls back to the file extension
 * when sniffing finds nothing. A name ending in ".svg" skips sniffing altogether. Extensions are
 * looked up in a fixed table that ignores case, and unknown extensions yield "text/html".
 */
#include "app_context/content_type.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace app_context {
namespace {

// ASCII-only lowering that ignores the locale, so bytes above 0x7F are compared unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool is_html_white_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// A document type declaration or a common tag, followed by a space or ">".
bool looks_like_html(std::string_view bytes) {
  // "<a", "<b" and "<p" are safe as prefixes only because a space or ">" must follow, so "<abbr"
  // or "<pre" never match.
  static constexpr std::array<std::string_view, 17> openings = {
      "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1",    "<div",  "<font", "<table",
      "<a",             "<style", "<title", "<b",    "<body",   "<br",    "<p",    "<!--"};
  std::size_t start = 0;
  while (start < bytes.size() && is_html_white_space(bytes[start])) ++start;
  std::string_view rest = bytes.substr(start);
  return std::any_of(openings.begin(), openings.end(), [&](std::string_view opening) {
    // The strict ">" leaves room for the byte after the opening, so input that is exactly "<html"
    // does not count as HTML.
    return rest.size() > opening.size() && equals_ignoring_case(rest.substr(0, opening.size()), opening) &&
           (rest[opening.size()] == ' ' || rest[opening.size()] == '>');
  });
}

// Binary formats by their magic numbers, and HTML. Plain text is never a sniffed result: for
// text the extension decides.
std::optional<std::string_view> sniffed_type(std::string_view bytes) {
  struct Signature {
    std::size_t offset;
    std::string_view magic;
    std::string_view type;
  };
  using namespace std::string_view_literals;
  // The first signature that matches wins. WebP's "WEBP" sits at offset 8 and MP4's "ftyp" at
  // offset 4, after fields that are not checked here.
  static constexpr std::array<Signature, 9> signatures = {{
      {0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
      {0, "\xFF\xD8\xFF"sv, "image/jpeg"},
      {0, "GIF87a"sv, "image/gif"},
      {0, "GIF89a"sv, "image/gif"},
      {0, "\x00\x00\x01\x00"sv, "image/x-icon"},
      {8, "WEBP"sv, "image/webp"},  // behind "RIFF" and a length, checked below
      {0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
      {4, "ftyp"sv, "video/mp4"},
      {0, "ID3"sv, "audio/mpeg"},
  }};
  for (const auto& s : signatures) {
    // The length check comes first, so input shorter than a signature, such as 3 bytes against the
    // 8-byte PNG magic, is skipped rather than compared short.
    if (bytes.size() < s.offset + s.magic.size() || bytes.substr(s.offset, s.magic.size()) != s.magic) continue;
    if (s.magic == "WEBP" && !bytes.starts_with("RIFF")) continue;
    return s.type;
  }
  // Tried only after every binary signature, so a binary header is never mistaken for markup.
  if (looks_like_html(bytes)) return "text/html";
  return std::nullopt;
}

std::string_view extension_of(std::string_view name) {
  // Uses the last dot, so "app.min.js" gives "js". A name with no dot is returned whole.
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

std::string_view type_for_extension(std::string_view extension) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types = {{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  // Linear scan that ignores case, so "CSS" and "css" both give "text/css".
  for (const auto& [ext, type] : types)
    if (equals_ignoring_case(ext, extension)) return type;
  return "text/html";
}

}  // namespace

std::string_view content_type_for(std::string_view name, std::string_view bytes) {
  std::string_view extension = extension_of(name);
  // The size check asks whether a dot was found at all, so a bare name "svg" is not treated as
  // SVG. Skipping the sniff keeps, for example, an SVG starting with "<!-- " from being typed
  // "text/html".
  bool svg = extension.size() != name.size() && equals_ignoring_case(extension, "svg");
  if (!svg)
    if (auto type = sniffed_type(bytes)) return *type;
  return type_for_extension(extension);
}

}  // namespace app_context
