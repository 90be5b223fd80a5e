// The main of test programs that need GTK on an X server of their own (key grabs and the clipboard
// are server-wide, so such tests cannot share the display of the test run).
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "display_environment.hpp"

namespace {

// GTK opens the display only once the display environment has started its server.
struct GtkStart final : ::testing::Environment {
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new webshell::gui_test::DisplayEnvironment);
  ::testing::AddGlobalTestEnvironment(new GtkStart);
  return RUN_ALL_TESTS();
}
