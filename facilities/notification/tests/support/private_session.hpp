#pragma once
// A desktop session of the test's own: fresh HOME and XDG folders in a temporary directory and a
// private D-Bus session bus (a dbus-daemon of its own, which knows no services), so that nothing
// the tests do reaches the user's desktop and nothing there answers in the tests' place.

#include <string>

#include <sys/types.h>

#include <gtest/gtest.h>

namespace notification::testing {

class PrivateSession final : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  // The bus address, also in DBUS_SESSION_BUS_ADDRESS while the session is up.
  static const std::string& bus_address();

 private:
  std::string root_;
  pid_t daemon_ = -1;
};

}  // namespace notification::testing
