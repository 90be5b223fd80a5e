// All windows share one web process; when it dies every window shows its page again and the
// application goes on.

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "gui_app.hpp"

namespace webshell::gui_test {
namespace {

// The web processes among this process's children.
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid …; comm may hold spaces, so read after its closing parenthesis.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && comm.starts_with("WebKitWebProces")) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

TEST(WebProcessOfRealViews, ThreeWindowsShareOneProcessAndComeBackWhenItDies) {
  GuiApp gui({declared_window("main", "index.html", "Main"), declared_window("quick-capture", "/quick-capture", "Quick"),
              declared_window("pinned-note-1", "/pinned-note/1", "Pinned")},
             "await report({ loaded: location.pathname });");
  std::vector<pid_t> first, after;
  std::map<std::string, int> loads;
  int total = 0;
  gui.on_report = [&](App&, const Report& report, Reply reply) {
    reply.resolve(nullptr);
    ++loads[report.window];
    if (++total == 3) {
      first = web_processes();
      for (pid_t pid : first) kill(pid, SIGKILL);
    }
    if (total == 6) {
      after = web_processes();
      gui.finish();
    }
  };
  ASSERT_TRUE(gui.run());
  EXPECT_EQ(first.size(), 1u);
  EXPECT_EQ(loads, (std::map<std::string, int>{{"main", 2}, {"pinned-note-1", 2}, {"quick-capture", 2}}));
  EXPECT_EQ(after.size(), 1u);
  EXPECT_NE(after, first);
  EXPECT_EQ(gui.app().windows().size(), 3u);
}

}  // namespace
}  // namespace webshell::gui_test
