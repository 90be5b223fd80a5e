#include <array>

#include "app_context/authorisation.hpp"

namespace app_context {
namespace {

// \w of the classic locale.
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// What ECMAScript's "." matches here: everything but a line terminator.
bool is_any_char(char c) { return c != '\n' && c != '\r'; }

}  // namespace

// The validator ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ decided in one pass, without a regular
// expression engine (std::regex recurses per character and overflows the stack on long URLs).
// After the prefix, "\w+.+" holds exactly when one word character follows and then at least one
// more character that "." matches: a longer \w+ would need that next one to be a word character,
// which "." matches as well.
bool is_openable_url(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kPrefixes = {"mailto:", "tel:", "http://", "https://"};
  for (const std::string_view prefix : kPrefixes) {
    if (!url.starts_with(prefix)) continue;
    const std::string_view rest = url.substr(prefix.size());
    if (rest.size() >= 2 && is_word_char(rest[0]) && is_any_char(rest[1])) return true;
  }
  return false;
}

}  // namespace app_context
