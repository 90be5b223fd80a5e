#pragma once
// Each test process gets its own X server (Xvfb) with openbox as window manager, and its own
// HOME and XDG folders; everything is ended and removed when the process's tests are done.

#include <string>
#include <sys/types.h>

#include <gtest/gtest.h>

namespace webshell::gui_test {

class DisplayEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  static constexpr int kScreenWidth = 1280;
  static constexpr int kScreenHeight = 1024;

 private:
  bool start_display();

  std::string home_;
  pid_t xvfb_ = -1;
  pid_t window_manager_ = -1;
};

// Runs a shell command and returns its standard output.
std::string command_output(const std::string& command);

}  // namespace webshell::gui_test
