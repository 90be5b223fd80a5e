/*
 * Parses an absolute URL with an authority into a Url record. The scheme must be followed by "//".
 * User info is refused. A host is either a bracketed IPv6 literal or a name made of a limited
 * character set. An optional decimal port must be at most 65535. Scheme and host are lowercased,
 * while everything after the authority, including any query and fragment, is kept verbatim as the
 * path.
 */
#include "app_context/url.hpp"

#include <algorithm>
#include <cctype>

namespace app_context {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The unsigned char cast keeps std::tolower defined for bytes above 0x7F.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool is_host_char(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool is_ipv6_char(char c) {
  return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'f') || c == ':' || c == '.';
}

}  // namespace

ParseResult<Url> parse_url(std::string_view text) {
  using R = ParseResult<Url>;
  // Any space, control character or DEL fails the parse before any splitting.
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return R::failure("invalid character in URL");

  std::size_t colon = text.find(':');
  bool scheme_ok = colon != std::string_view::npos && colon > 0 && is_alpha(text[0]) &&
                   std::all_of(text.begin(), text.begin() + colon, [](char c) {
                     return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
                   });
  if (!scheme_ok) return R::failure("relative URL without a base");
  // A scheme without "//", as in "mailto:x", has no host and is refused.
  if (text.substr(colon + 1, 2) != "//") return R::failure("URL has no host");

  Url url;
  url.text = text;
  url.scheme = lowered(text.substr(0, colon));
  // Skips the colon and the two slashes just checked.
  std::string_view rest = text.substr(colon + 3);
  std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view path = rest.substr(authority_end);
  url.path = path.empty() ? "/" : std::string(path);

  if (authority.find('@') != std::string_view::npos) return R::failure("user info is not accepted in URL");
  std::string_view host = authority, port;
  // The IPv6 host keeps its brackets, and only the text between them is checked for hex digits,
  // colons and dots.
  if (!authority.empty() && authority[0] == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return R::failure("invalid IPv6 address");
    host = authority.substr(0, close + 1);
    std::string_view inner = host.substr(1, host.size() - 2);
    if (inner.empty() || !std::all_of(inner.begin(), inner.end(), is_ipv6_char))
      return R::failure("invalid IPv6 address");
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return R::failure("invalid port number");
      port = after.substr(1);
    }
  } else if (std::size_t c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  if (host.empty()) return R::failure("empty host");
  // Bracketed hosts were checked above and skip the domain character test.
  if (host[0] != '[' && !std::all_of(host.begin(), host.end(), is_host_char))
    return R::failure("invalid domain character");
  url.host = lowered(host);

  if (!port.empty()) {
    // Capping at 5 digits keeps stoul in range, and leading zeros are allowed, so "08080" is port
    // 8080.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), is_digit)) return R::failure("invalid port number");
    unsigned long value = std::stoul(std::string(port));
    if (value > 65535) return R::failure("invalid port number");
    url.port = static_cast<std::uint16_t>(value);
  }
  return url;
}

}  // namespace app_context
