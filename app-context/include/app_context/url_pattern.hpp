#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_context/wildcard_pattern.hpp"

namespace app_context {

// The parts of an absolute hierarchical URL that an origin check compares.
// Scheme and host are lower-cased, a default port (80/443) is dropped, an
// empty path becomes "/". Query and fragment are kept apart from the path.
struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::string port;  // empty: the scheme's default
  std::string path;
};

// Returns nothing for text that is not such a URL, or whose authority holds
// anything an HTTP client could read differently (backslashes, blanks,
// control characters, a port that is not a number).
std::optional<ParsedUrl> parse_url(std::string_view text);

// A URL pattern of the form "<scheme>://<host>[:<port>]<path pattern>":
// scheme, host and port must be equal; the path is a wildcard pattern in
// which "*" matches anything. Query and fragment of a URL are not
// constrained.
class UrlPattern {
 public:
  // Throws std::runtime_error ("called `Result::unwrap()` on an `Err` value: ...")
  // when the text does not parse.
  explicit UrlPattern(std::string_view text);

  // A URL that does not parse never matches.
  bool matches(std::string_view url) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  ParsedUrl origin_;
  WildcardPattern path_;
};

}  // namespace app_context
