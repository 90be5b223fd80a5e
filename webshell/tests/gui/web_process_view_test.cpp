// All windows share one web process; when it dies every window shows its page again and the
// application goes on.

#include <csignal>

#include <gtest/gtest.h>

#include "child_processes.hpp"
#include "gui_app.hpp"

namespace webshell::gui_test {
namespace {

std::vector<pid_t> web_processes() { return child_processes("WebKitWebProces"); }

TEST(WebProcessOfRealViews, ThreeWindowsShareOneProcessAndComeBackWhenItDies) {
  GuiApp gui({declared_window("main", "index.html", "Main"), declared_window("quick-capture", "/quick-capture", "Quick"),
              declared_window("pinned-note-1", "/pinned-note/1", "Pinned")},
             "await report({ loaded: location.pathname });");
  std::vector<pid_t> first, after;
  std::map<std::string, int> loads;
  int total = 0;
  // The first three reports are the three windows' initial loads; at the third, every web process
  // found is killed, and reports four to six are the reloads, so each window counts two loads.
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
  // A new process serves the windows after the kill.
  EXPECT_NE(after, first);
  // All three windows still exist after the kill.
  EXPECT_EQ(gui.app().windows().size(), 3u);
}

}  // namespace
}  // namespace webshell::gui_test
