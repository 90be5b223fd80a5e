#pragma once
// URL patterns of scope values and remote pages.
#include <string>
#include <utility>
#include <string_view>

#include "app_context/parse_result.hpp"
#include "app_context/url.hpp"
#include "app_context/wildcard_pattern.hpp"

namespace app_context {

// "<scheme>://<host>[:<port>]<path pattern>": scheme, host and port must be
// equal to the URL's; the rest of the URL (path, query, fragment) must match
// the path pattern, in which "*" matches anything.
class UrlPattern {
 public:
  static ParseResult<UrlPattern> parse(std::string_view text);

  // A URL that does not parse never matches.
  bool matches(std::string_view url) const;
  const std::string& text() const { return origin_.text; }

 private:
  UrlPattern(Url origin, WildcardPattern path) : origin_(std::move(origin)), path_(std::move(path)) {}

  Url origin_;
  WildcardPattern path_;
};

}  // namespace app_context
