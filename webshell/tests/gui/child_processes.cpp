/*
 * Lists this process's living children whose kernel name begins with a given prefix. It walks
 * /proc and reads each numeric entry's stat line for the name, state and parent process id.
 */
#include "child_processes.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace webshell::gui_test {

std::vector<pid_t> child_processes(std::string_view name) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    // Entries such as "self" parse as 0 and are skipped.
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid …; comm may hold spaces, so read after its closing parenthesis.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    // Skipping ") " puts the state letter first, then the parent's id.
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // Zombies are left out, since those children have already exited.
    if (parent == getpid() && state != 'Z' && comm.starts_with(name)) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

}  // namespace webshell::gui_test
