#include "app_context/wildcard_pattern.hpp"

#include <gtest/gtest.h>

namespace app_context {
namespace {

struct MatchCase {
  std::string_view pattern;
  std::string_view label;
  bool matches;
};

TEST(WildcardPattern, MatchesWholeLabelsCaseSensitively) {
  const MatchCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "", false},
      {"", "", true},
      {"", "x", false},
      {"pinned-note-*", "pinned-note-", true},
      {"pinned-note-*", "pinned-note-5", true},
      {"pinned-note-*", "pinned-note-a-b-c", true},
      {"pinned-note-*", "Pinned-note-5", false},
      {"pinned-note-*", "xpinned-note-5", false},
      {"*", "", true},
      {"*", "anything", true},
      {"*-end", "a-b-end", true},
      {"*-end", "a-b-end-", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyycz", false},
      {"a*b*c", "acb", false},
      {"**x", "yx", true},
      {"note-?", "note-1", true},
      {"note-?", "note-", false},
      {"note-?", "note-12", false},
      {"note-?", "note-é", true},  // one character of two bytes
      {"?", "é", true},
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[abc]", "ab", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "Bx", false},
      {"[0-9a-f]", "e", true},
      {"[0-9a-f]", "g", false},
      {"[!a-c]", "d", true},
      {"[!a-c]", "b", false},
      {"[^a-c]", "d", true},
      {"[^a-c]", "a", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"[a-]", "b", false},
      {"[*?]", "*", true},
      {"[*?]", "x", false},
      {"]", "]", true},
      {"w-[0-9]*", "w-7abc", true},
      {"w-[0-9]*", "w-abc", false},
  };
  for (const auto& c : cases) {
    const auto pattern = WildcardPattern::parse(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.error();
    EXPECT_EQ(pattern.value().matches(c.label), c.matches) << '"' << c.pattern << "\" vs \"" << c.label << '"';
  }
}

TEST(WildcardPattern, RefusesPatternsThatDoNotParse) {
  for (const std::string_view text : {"[", "main[", "[abc", "[!", "[^", "[]", "[!]", "pinned-[z-a]"}) {
    const auto pattern = WildcardPattern::parse(text);
    ASSERT_FALSE(pattern.ok()) << text;
    EXPECT_NE(pattern.error().find(text), std::string::npos) << pattern.error();
  }
}

TEST(WildcardPattern, UnwrappingABadPatternStopsWithTheUnwrapMessage) {
  try {
    WildcardPattern::parse("quick-[capture").unwrap();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string_view(e.what()).rfind("called `Result::unwrap()` on an `Err` value: ", 0), 0u) << e.what();
    EXPECT_NE(std::string_view(e.what()).find("quick-[capture"), std::string_view::npos) << e.what();
  }
}

}  // namespace
}  // namespace app_context
