// What opening the display leaves in the environment, which every program the shell starts later
// (the default browser, a restarted copy) inherits.

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "gtk/gtk_platform.hpp"

namespace webshell::gui_test {
namespace {

struct GdkGlCase {
  const char* name;
  std::optional<std::string> before;  // GDK_GL before the display opens; nothing: unset
  friend void PrintTo(const GdkGlCase& c, std::ostream* out) { *out << c.name; }
};

class GdkGlSetting : public ::testing::TestWithParam<GdkGlCase> {};

TEST_P(GdkGlSetting, IsWhatItWasBeforeTheDisplayOpened) {
  const auto& before = GetParam().before;
  if (before) {
    setenv("GDK_GL", before->c_str(), 1);
  } else {
    unsetenv("GDK_GL");
  }
  auto platform = gtk::make_gtk_platform({"com.jotspark.webshell-test", [](std::string_view) {
                                            return app_context::PageResponse{404, {}, ""};
                                          }});
  ASSERT_TRUE(platform) << platform.error();
  const char* after = std::getenv("GDK_GL");
  if (before) {
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(std::string(after), *before);
  } else {
    EXPECT_EQ(after, nullptr) << "GDK_GL=" << after;
  }
}

INSTANTIATE_TEST_SUITE_P(Platform, GdkGlSetting,
                         ::testing::Values(GdkGlCase{"Unset", std::nullopt}, GdkGlCase{"ChosenByTheUser", "always"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace webshell::gui_test
