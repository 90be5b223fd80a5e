// The tray icon in a real X11 tray (trayer): clicks and the menu reach their handlers.

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "display_environment.hpp"
#include "gui_app.hpp"

extern char** environ;

namespace webshell::gui_test {
namespace {

// A tray host for the length of one test.
class Trayer {
 public:
  Trayer() {
    char* argv[] = {const_cast<char*>("trayer"), const_cast<char*>("--edge"), const_cast<char*>("top"),
                    const_cast<char*>("--align"), const_cast<char*>("left"), const_cast<char*>("--widthtype"),
                    const_cast<char*>("request"), const_cast<char*>("--height"), const_cast<char*>("32"), nullptr};
    posix_spawnp(&pid_, "trayer", nullptr, nullptr, argv, environ);
  }
  ~Trayer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

// Where to click: the middle of the first icon embedded in the tray, once there is one.
std::optional<std::pair<int, int>> icon_centre() {
  std::string ids = command_output("xdotool search --classname '^trayer$' 2>/dev/null");
  std::istringstream lines(ids);
  for (std::string id; std::getline(lines, id);) {
    auto tree = command_output("xwininfo -children -id " + id + " 2>/dev/null");
    if (tree.find("1 child") == std::string::npos && tree.find("children:") == std::string::npos) continue;
    auto geometry = command_output("xwininfo -id " + id + " 2>/dev/null");
    auto value = [&](const std::string& key) {
      auto at = geometry.find(key);
      return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + key.size()));
    };
    int x = value("Absolute upper-left X:"), y = value("Absolute upper-left Y:");
    int width = value("Width:"), height = value("Height:");
    if (width > 1 && height > 1) return std::make_pair(x + std::min(width, height) / 2, y + height / 2);
  }
  return std::nullopt;
}

// Our process's mapped windows (the menu is one of them once it opens).
size_t visible_windows() {
  auto ids = command_output("xdotool search --onlyvisible --pid " + std::to_string(getpid()) + " 2>/dev/null");
  return static_cast<size_t>(std::count(ids.begin(), ids.end(), '\n'));
}

TEST(TrayInARealTray, ClicksAndTheMenuReachTheirHandlers) {
  Trayer tray_host;
  GuiApp gui({declared_window("main", "index.html", "Main")}, "");
  std::vector<std::string> seen;
  size_t windows_before_menu = 0;
  auto click = [](int button) {
    auto at = icon_centre();
    command_output("xdotool mousemove " + std::to_string(at->first) + " " + std::to_string(at->second) + " click " +
                   std::to_string(button));
  };
  ASSERT_TRUE(gui.run([&](App& app) {
    TraySettings settings;
    settings.icon = {32, 32, std::vector<uint8_t>(32 * 32 * 4, 200)};
    settings.menu = TrayMenu{{{"quit", "Quit", true}}};
    settings.show_menu_on_left_click = false;
    settings.on_icon_event = [&](TrayIcon&, const TrayIconEvent& event) {
      seen.push_back(std::string(event.button == TrayIconEvent::Button::Left ? "left" : "right") +
                     (event.state == TrayIconEvent::ButtonState::Down ? " down" : " up"));
      if (seen.size() == 2) {
        windows_before_menu = visible_windows();
        click(3);  // then the right button, which opens the menu
      }
      if (seen.size() == 4) {
        // Once the menu is mapped, its one item lies just below the pointer.
        gui.when([&] { return visible_windows() > windows_before_menu; },
                 [] { command_output("xdotool mousemove_relative 10 10 click 1"); });
      }
    };
    settings.on_menu_item = [&](App&, const std::string& id) {
      seen.push_back("menu " + id);
      gui.finish();
    };
    auto tray = app.create_tray_icon(std::move(settings));
    ASSERT_TRUE(tray.ok()) << tray.error();
    gui.when([] { return icon_centre().has_value(); }, [&] { click(1); });
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"left down", "left up", "right down", "right up", "menu quit"}));
}

}  // namespace
}  // namespace webshell::gui_test
