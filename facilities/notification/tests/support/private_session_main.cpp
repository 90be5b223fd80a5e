// Test programs whose tests talk to a notification server run inside a private session.

#include <gtest/gtest.h>

#include "private_session.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new notification::testing::PrivateSession);
  return RUN_ALL_TESTS();
}
