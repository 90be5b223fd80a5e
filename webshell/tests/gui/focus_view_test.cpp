// set_focus takes the focus back from another program the user has just worked in, as a
// shortcut or a tray click asks it to: the request carries the X server's time.

#include <gtest/gtest.h>

#include "gui_app.hpp"
#include "other_program.hpp"

namespace webshell::gui_test {
namespace {

TEST(FocusInRealViews, SetFocusTakesTheFocusBackFromAProgramTheUserClickedIn) {
  GuiApp gui({declared_window("main", "index.html", "Main")}, "await report({ ready: true });");
  std::optional<OtherProgram> other;
  bool lost = false, regained = false;
  gui.on_report = [&](App& app, const Report&, Reply reply) {
    reply.resolve(nullptr);
    other.emplace();
    gui.when([] { return !OtherProgram::window().empty(); }, [&] {
      OtherProgram::click();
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
