#include "app_context/utf8.hpp"

#include <gtest/gtest.h>

namespace {

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

TEST(ToValidUtf8, ReplacesEachMaximalIllFormedSubsequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},  // é € 😀
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\x80", R},                                            // lone continuation byte
      {"\xC0\xAF", std::string(R) + R},                       // overlong lead never valid
      {"\xE0\x80\xAF", std::string(R) + R + R},               // overlong three-byte form
      {"\xED\xA0\x80", std::string(R) + R + R},               // surrogate
      {"\xF4\x90\x80\x80", std::string(R) + R + R + R},       // above U+10FFFF
      {"\xE2\x82", R},                                        // truncated at the end: one replacement
      {"\xE2\x82x", std::string(R) + "x"},                    // truncated before ASCII
      {"\xF0\x9F\x98", R},
      {"\xFF\xFE", std::string(R) + R},
      {"a\xC3", std::string("a") + R},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(app_context::to_valid_utf8(in), out) << testing::PrintToString(in);
}

}  // namespace
