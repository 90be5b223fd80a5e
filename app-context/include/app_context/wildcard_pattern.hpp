#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app_context {

// A label pattern: "*" any run (also empty), "?" one character, "[...]" one
// character of a set (ranges "a-z", negation "[!...]" or "[^...]"). A match
// must cover the whole label and is case-sensitive; characters are UTF-8
// code points, so "?" matches "é" as one character.
class WildcardPattern {
 public:
  // Throws std::runtime_error ("called `Result::unwrap()` on an `Err` value: ...")
  // when the text does not parse, e.g. an unclosed "[".
  explicit WildcardPattern(std::string_view text);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

  struct Range {
    char32_t first, last;
  };
  struct Token {
    enum class Kind { Literal, AnyOne, AnyRun, Set } kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
  };

 private:
  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace app_context
