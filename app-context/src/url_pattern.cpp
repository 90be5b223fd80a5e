/*
 * Matches URLs against a pattern whose scheme, host and port must be equal after parse_url's
 * lowercasing, while its path, including any query or fragment text, is a wildcard pattern. Text
 * that fails to parse as a URL never matches.
 */
#include "app_context/url_pattern.hpp"

namespace app_context {

ParseResult<UrlPattern> UrlPattern::parse(std::string_view text) {
  auto url = parse_url(text);
  if (!url.ok()) return ParseResult<UrlPattern>::failure("invalid URL pattern \"" + std::string(text) + "\": " + url.error());
  auto path = WildcardPattern::parse(url.value().path);
  if (!path.ok()) return ParseResult<UrlPattern>::failure(path.error());
  return UrlPattern(std::move(url).unwrap(), std::move(path).unwrap());
}

bool UrlPattern::matches(std::string_view text) const {
  const auto url = parse_url(text);
  if (!url.ok()) return false;
  const Url& u = url.value();
  return u.scheme == origin_.scheme && u.host == origin_.host && u.port == origin_.port && path_.matches(u.path);
}

}  // namespace app_context
