// set_focus takes the focus back from another program the user has just worked in, as a
// shortcut or a tray click asks it to: the request carries the X server's time.

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "display_environment.hpp"
#include "gui_app.hpp"

extern char** environ;

namespace webshell::gui_test {
namespace {

// Another X client, with a window of its own, for the length of one test.
class OtherProgram {
 public:
  OtherProgram() {
    char* argv[] = {const_cast<char*>("xmessage"), const_cast<char*>("-name"), const_cast<char*>("otherprogram"),
                    const_cast<char*>("-geometry"), const_cast<char*>("300x120+700+500"),
                    const_cast<char*>("another program"), nullptr};
    posix_spawnp(&pid_, "xmessage", nullptr, nullptr, argv, environ);
  }
  ~OtherProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  static std::string window() {
    std::string id = command_output("xdotool search --onlyvisible --classname '^otherprogram$' 2>/dev/null | head -n1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
  }

 private:
  pid_t pid_ = -1;
};

TEST(FocusInRealViews, SetFocusTakesTheFocusBackFromAProgramTheUserClickedIn) {
  GuiApp gui({declared_window("main", "index.html", "Main")}, "await report({ ready: true });");
  std::optional<OtherProgram> other;
  bool lost = false, regained = false;
  gui.on_report = [&](App& app, const Report&, Reply reply) {
    reply.resolve(nullptr);
    other.emplace();
    gui.when([] { return !OtherProgram::window().empty(); }, [&] {
      // A real click: the window manager sees the user working in the other program now.
      command_output("xdotool mousemove 850 560 click 1");
      gui.when([&app] { return !app.get_window("main")->is_focused().value(); }, [&] {
        lost = true;
        // From a timer, outside any event of ours.
        (void)app.get_window("main")->set_focus();
        gui.when([&app] { return app.get_window("main")->is_focused().value(); }, [&] {
          regained = true;
          gui.finish();
        });
      });
    });
  };
  ASSERT_TRUE(gui.run());
  EXPECT_TRUE(lost);
  EXPECT_TRUE(regained);
}

}  // namespace
}  // namespace webshell::gui_test
