#include "core/window_options.hpp"

#include <gtest/gtest.h>

namespace webshell::detail {
namespace {

TEST(WindowOptions, AbsentOptionsKeepTheDefaults) {
  // Null and an empty object both mean no options, so each must yield the same defaults: width
  // 800, visible, decorations on and url "index.html".
  for (const auto& options : {nlohmann::json(nullptr), nlohmann::json::object()}) {
    auto parsed = parse_window_options(options);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value().width, 800);
    EXPECT_TRUE(parsed.value().visible);
    EXPECT_TRUE(parsed.value().decorations);
    EXPECT_EQ(parsed.value().url, "index.html");
  }
}

TEST(WindowOptions, QuickCaptureAndPinnedNoteRequestsAreRealised) {
  // Every flag set away from its default here is checked below, so a key the parser skips shows up
  // as a default value.
  auto quick = parse_window_options({{"url", "/quick-capture"}, {"title", "Jotspark Quick Capture"},
                                     {"height", 560}, {"width", 700}, {"fullscreen", false},
                                     {"center", true}, {"resizable", false}, {"minimizable", false},
                                     {"decorations", false}, {"maximizable", false}, {"closable", false},
                                     {"visible", false}, {"skipTaskbar", true}, {"acceptFirstMouse", true}});
  ASSERT_TRUE(quick.ok()) << quick.error();
  const auto& q = quick.value();
  EXPECT_EQ(q.url, "/quick-capture");
  EXPECT_EQ(q.title, "Jotspark Quick Capture");
  EXPECT_EQ(q.width, 700);
  EXPECT_EQ(q.height, 560);
  EXPECT_TRUE(q.center);
  EXPECT_FALSE(q.resizable || q.minimizable || q.maximizable || q.closable || q.decorations || q.visible);
  EXPECT_TRUE(q.skipTaskbar && q.acceptFirstMouse);

  auto pinned = parse_window_options({{"url", "/pinned-note/5"}, {"width", 300}, {"height", 400},
                                      {"maximized", false}, {"decorations", false}, {"visible", true},
                                      {"skipTaskbar", true}, {"transparent", true}, {"alwaysOnTop", true}});
  ASSERT_TRUE(pinned.ok()) << pinned.error();
  EXPECT_TRUE(pinned.value().transparent && pinned.value().alwaysOnTop && pinned.value().visible);
  // The pinned request leaves out "resizable", so the parsed value stays at its default of true.
  EXPECT_TRUE(pinned.value().resizable);  // not given: the default
}

TEST(WindowOptions, OptionalValuesTakeNumbersAndNull) {
  // The fractional 10.5 must survive unrounded, and null leaves an optional value empty instead of
  // failing; a null for the required string "url" is refused below.
  auto parsed = parse_window_options({{"x", 10.5}, {"minWidth", 200}, {"y", nullptr}, {"theme", "dark"}});
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().x, 10.5);
  EXPECT_EQ(parsed.value().minWidth, 200);
  EXPECT_FALSE(parsed.value().y.has_value());
  EXPECT_EQ(parsed.value().theme, "dark");
}

TEST(WindowOptions, UnknownKeysAreIgnored) {
  // A key the parser does not know is neither an error nor a reason to drop the keys it does know.
  auto parsed = parse_window_options({{"somethingNew", 1}, {"width", 320}});
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().width, 320);
}

TEST(WindowOptions, WrongTypesAreRefusedNamingTheOption) {
  struct Case {
    nlohmann::json options;
    std::string error;
  } cases[] = {
      {{{"width", "700"}}, "invalid window option `width`: expected a number"},
      {{{"visible", 0}}, "invalid window option `visible`: expected a boolean"},
      {{{"title", 5}}, "invalid window option `title`: expected a string"},
      {{{"minHeight", true}}, "invalid window option `minHeight`: expected a number"},
      {{{"url", nullptr}}, "invalid window option `url`: expected a string"},
      {nlohmann::json::array(), "window options must be an object"},
  };
  // No coercion happens: "700" is not a number, 0 is not a boolean and true is not a number, while
  // a non-object such as an array gets its own message.
  for (const auto& c : cases) {
    auto parsed = parse_window_options(c.options);
    ASSERT_FALSE(parsed.ok()) << c.options;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(PageAddress, PagesAreJoinedToTheAppOrigin) {
  struct Case {
    std::string url, address;
  } cases[] = {
      {"index.html", "app://localhost"},
      {"", "app://localhost"},
      {"/quick-capture", "app://localhost/quick-capture"},
      {"quick-capture", "app://localhost/quick-capture"},
      {"/pinned-note/12", "app://localhost/pinned-note/12"},
      {"app://localhost/login", "app://localhost/login"},
      // Another site stays a path of our own origin.
      {"https://example.com/", "app://localhost/https://example.com/"},
      {"app://localhost.example.com/", "app://localhost/app://localhost.example.com/"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_address(c.url), c.address) << c.url;
}

TEST(PageAddress, OnlyAddressesUnderTheOriginAreAppPages) {
  struct Case {
    std::string uri;
    bool local;
  } cases[] = {
      {"app://localhost", true},
      {"app://localhost/", true},
      {"app://localhost/quick-capture?x=1", true},
      {"app://localhost#top", true},
      {"app://localhost.evil.example/", false},
      {"app://localhost:8080/", false},
      {"app://other/", false},
      {"http://127.0.0.1:1420/", false},
      {"data:text/html,hi", false},
      {"", false},
  };
  // Matching the prefix alone is not enough: a longer host or a port is refused, while a query or
  // fragment right after the host is still accepted.
  for (const auto& c : cases) EXPECT_EQ(is_app_page(c.uri), c.local) << c.uri;
}

}  // namespace
}  // namespace webshell::detail
