#include "app_context/url_secrets.hpp"

namespace app_context {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) { return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// The length of the scheme and its colon at the start of `text`; 0 when there is none.
std::size_t scheme_length(std::string_view text) {
  if (text.empty() || !is_alpha(text[0])) return 0;
  std::size_t i = 1;
  while (i < text.size() && is_scheme_char(text[i])) ++i;
  return i < text.size() && text[i] == ':' ? i + 1 : 0;
}

// Where a URL that starts at the beginning of `text` ends: at a space or a control character, an
// ASCII quote or angle bracket, or a typographic quote (as GLib's messages put around a URI).
std::size_t url_length(std::string_view text) {
  static constexpr std::string_view kTypographicQuotes[] = {"\u201c", "\u201d", "\u2018", "\u2019"};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`') return i;
    for (auto quote : kTypographicQuotes) {
      if (text.substr(i).starts_with(quote)) return i;
    }
  }
  return text.size();
}

}  // namespace

std::size_t url_secret_start(std::string_view text) {
  if (scheme_length(text) == 0) return std::string_view::npos;
  return text.find_first_of("?#");
}

std::string without_url_secrets(std::string_view text) {
  std::string shown;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool word_start = i == 0 || !is_scheme_char(text[i - 1]);
    if (!word_start || scheme_length(text.substr(i)) == 0) {
      shown += text[i++];
      continue;
    }
    const std::string_view url = text.substr(i, url_length(text.substr(i)));
    const std::size_t secret = url_secret_start(url);
    shown += url.substr(0, secret);
    if (secret != std::string_view::npos) shown += "…";
    i += url.size();
  }
  return shown;
}

}  // namespace app_context
