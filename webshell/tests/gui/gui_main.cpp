/*
 * Starts GoogleTest with the display environment around every test.
 */
#include <gtest/gtest.h>

#include "display_environment.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new webshell::gui_test::DisplayEnvironment);
  return RUN_ALL_TESTS();
}
