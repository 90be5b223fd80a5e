/*
 * Spawns xmessage under the instance name "otherprogram" at 300x120+700+500, so it spans x
 * 700–1000 and y 500–620; click() clicks at 850,560 inside that area. window() finds it by that
 * class name, and the destructor terminates and reaps it.
 */
#include "other_program.hpp"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include "display_environment.hpp"

extern char** environ;

namespace webshell::gui_test {

OtherProgram::OtherProgram() {
  char* argv[] = {const_cast<char*>("xmessage"), const_cast<char*>("-name"), const_cast<char*>("otherprogram"),
                  const_cast<char*>("-geometry"), const_cast<char*>("300x120+700+500"),
                  const_cast<char*>("another program"), nullptr};
  posix_spawnp(&pid_, "xmessage", nullptr, nullptr, argv, environ);
}

OtherProgram::~OtherProgram() {
  // The child is only signalled and reaped when a positive pid was recorded.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string OtherProgram::window() {
  std::string id = command_output("xdotool search --onlyvisible --classname '^otherprogram$' 2>/dev/null | head -n1");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

void OtherProgram::click() { command_output("xdotool mousemove 850 560 click 1"); }

}  // namespace webshell::gui_test
