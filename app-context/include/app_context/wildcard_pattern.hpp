#pragma once
// Label patterns of the command authorisation table.
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "app_context/parse_result.hpp"

namespace app_context {

// "*" any run (also empty), "?" one character, "[...]" one character of a set
// (ranges "a-z", negation "[!...]" or "[^...]", a "]" first in the set is a
// member). A match must cover the whole label and is case-sensitive;
// characters are UTF-8 code points, so "?" matches "é" as one character.
class WildcardPattern {
 public:
  static ParseResult<WildcardPattern> parse(std::string_view text);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

  struct Range {
    char32_t first, last;
  };
  struct Token {
    enum class Kind { Literal, AnyOne, AnyRun, Set } kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges = {};
  };

 private:
  WildcardPattern(std::string text, std::vector<Token> tokens)
      : text_(std::move(text)), tokens_(std::move(tokens)) {}

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace app_context
