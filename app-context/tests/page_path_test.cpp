#include "app_context/page_path.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PageNameFromUri, ResolvesRequestUrisToNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"app://localhost", "index.html"},
      {"app://localhost/", "index.html"},
      {"app://localhost/index.html", "index.html"},
      {"app://localhost/index.html/", "index.html"},  // one trailing "/" goes
      {"app://localhost/assets//", "assets/"},        // only one
      {"app://localhost//", ""},
      {"app://localhost/quick-capture/12", "quick-capture/12"},
      {"app://localhost/assets/index-x.js?v=1#top", "assets/index-x.js"},
      {"app://localhost/a#b?c", "a"},
      {"app://localhost/?x=1", "index.html"},
      {"app://localhost#top", "index.html"},
      {"app://localhost/%61ssets/x.js", "assets/x.js"},
      {"app://localhost/a%2Fb", "a/b"},
      {"app://localhost/caf%C3%A9", "caf\xC3\xA9"},
      {"app://localhost/%2e%2e/secret", "../secret"},  // no normalisation: the look-up never leaves the table
      {"app://localhost/a%20b", "a b"},
      // Not the app-page origin: the path counts as empty.
      {"https://example.com/assets/x.js", "index.html"},
      {"app://other/x", "index.html"},
      {"", "index.html"},
      {"/assets/x.js", "index.html"},
  };
  for (const auto& [uri, name] : cases) EXPECT_EQ(app_context::page_name_from_uri(uri), name) << uri;
}

// Malformed escapes stay as they stand; bytes that are not UTF-8 after decoding become U+FFFD.
TEST(PageNameFromUri, KeepsMalformedEscapesAndReplacesInvalidUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"app://localhost/%zz", "%zz"},
      {"app://localhost/%4", "%4"},
      {"app://localhost/%", "%"},
      {"app://localhost/a%4g", "a%4g"},
      {"app://localhost/%%41", "%A"},
      {"app://localhost/%FF%FE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"app://localhost/\xFF", "\xEF\xBF\xBD"},
      {"app://localhost/%C3", "\xEF\xBF\xBD"},
      {"app://localhost/%00", std::string("\0", 1)},
  };
  for (const auto& [uri, name] : cases) EXPECT_EQ(app_context::page_name_from_uri(uri), name) << uri;
}

TEST(PageNameFromUri, TheFirstCharacterDroppedIsAWholeCharacter) {
  // A path that does not start with "/" (an origin followed by more host text) loses one
  // character, never a part of one.
  EXPECT_EQ(app_context::page_name_from_uri("app://localhost\xC3\xA9/x"), "/x");
  EXPECT_EQ(app_context::page_name_from_uri("app://localhostx/assets/a.js"), "/assets/a.js");
}

TEST(PageNameFromUri, ALongPathIsResolvedWhole) {
  std::string segment(10000, 'a');
  EXPECT_EQ(app_context::page_name_from_uri("app://localhost/" + segment), segment);
}

}  // namespace
