#pragma once
// Another X client, with a window of its own (xmessage), for the length of one test.

#include <string>
#include <sys/types.h>

namespace webshell::gui_test {

class OtherProgram {
 public:
  OtherProgram();
  ~OtherProgram();
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // Its window's id, once it is shown; empty before.
  static std::string window();
  // A real click into its window (the window manager sees the user working in it then).
  static void click();

 private:
  pid_t pid_ = -1;
};

}  // namespace webshell::gui_test
