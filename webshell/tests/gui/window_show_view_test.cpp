// A centred window that is hidden and shown again, as the capture window is on each shortcut
// press: it comes back at the centre of the screen for its size at the time, and a hide straight
// after a show leaves it hidden. What the X server holds is checked, not what GTK believes.

#include <gtest/gtest.h>

#include <regex>

#include "display_environment.hpp"
#include "gui_app.hpp"

namespace webshell::gui_test {
namespace {

struct XWindowState {
  bool mapped = false;
  int x = 0, y = 0, width = 0, height = 0;
};

XWindowState x_state(const std::string& title) {
  std::string id = command_output("xdotool search --name '^" + title + "$' 2>/dev/null | head -n1");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  if (id.empty()) return {};
  const std::string info = command_output("xwininfo -id " + id + " 2>/dev/null");
  auto field = [&info](const char* name) {
    std::smatch match;
    return std::regex_search(info, match, std::regex(std::string(name) + ":\\s*(-?\\d+)")) ? std::stoi(match[1]) : -1;
  };
  return {info.find("IsViewable") != std::string::npos, field("Absolute upper-left X"), field("Absolute upper-left Y"),
          field("Width"), field("Height")};
}

bool centred(const XWindowState& state, int width, int height) {
  return state.mapped && state.width == width && state.height == height &&
         std::abs(state.x - (DisplayEnvironment::kScreenWidth - width) / 2) <= 2 &&
         std::abs(state.y - (DisplayEnvironment::kScreenHeight - height) / 2) <= 2;
}

TEST(WindowShowInRealViews, AHiddenCentredWindowComesBackCentredAndAHideRightAfterAShowHolds) {
  auto capture = declared_window("capture", "/capture", "Capture");
  capture.center = true;
  capture.visible = false;
  capture.decorations = false;
  capture.width = 400;
  capture.height = 300;
  auto marker = declared_window("marker", "/marker", "Marker");
  marker.visible = false;
  GuiApp gui({declared_window("main", "index.html", "Main"), capture, marker},
             "if (label === 'capture') await report({ loaded: true });");
  std::vector<std::string> reached;
  gui.on_report = [&](App& app, const Report&, Reply reply) {
    reply.resolve(nullptr);
    Window window = *app.get_window("capture");
    (void)window.show();
    gui.when([] { return centred(x_state("Capture"), 400, 300); }, [&, window] {
      reached.push_back("centred at the first show");
      // Moved while shown, then hidden and resized: the next show centres it for its new size.
      (void)window.set_outer_position({10, 10});
      gui.when([] { return x_state("Capture").x == 10; }, [&, window] {
        (void)window.hide();
        gui.when([] { return !x_state("Capture").mapped; }, [&, window] {
          (void)window.set_inner_size({500, 200});
          (void)window.show();
          gui.when([] { return centred(x_state("Capture"), 500, 200); }, [&, window] {
            reached.push_back("centred again for its new size");
            (void)window.hide();
            gui.when([] { return !x_state("Capture").mapped; }, [&, window] {
              // Shown and hidden in one go; the window manager handles the marker's map after
              // both, so once the marker is up the capture window has had its chance to appear.
              (void)window.show();
              (void)window.hide();
              (void)app.get_window("marker")->show();
              gui.when([] { return x_state("Marker").mapped; }, [&] {
                if (!x_state("Capture").mapped && !app.get_window("capture")->is_visible().value()) {
                  reached.push_back("hidden after a show and a hide");
                }
                gui.finish();
              });
            });
          });
        });
      });
    });
  };
  ASSERT_TRUE(gui.run());
  EXPECT_EQ(reached, (std::vector<std::string>{"centred at the first show", "centred again for its new size",
                                               "hidden after a show and a hide"}));
}

}  // namespace
}  // namespace webshell::gui_test
