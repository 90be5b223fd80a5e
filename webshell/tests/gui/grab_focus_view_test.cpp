// A system-wide shortcut grabs its key passively on the root window. Pressing it while one of
// our windows has the focus moves no focus, so nothing may be reported; a real move of the focus
// is reported when it happens, also one made while the key is held (the shortcut shows and
// focuses the capture window then); and another program that takes the keyboard still takes the
// focus from us.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "gui_app.hpp"
#include "keyboard_client_x11.hpp"
#include "other_program.hpp"

namespace webshell::gui_test {
namespace {

using std::chrono::steady_clock;

// What webshell reported of our windows' focus, in order ("main Blurred"), and the sizes it
// reported them to take.
struct FocusLog {
  std::vector<std::string> changes;
  std::vector<PhysicalSize> sizes;

  void attach(const Window& window) {
    (void)window.on_event([this](Window& source, WindowEvent& event) {
      if (event.kind() == WindowEvent::Kind::Focused) changes.push_back(source.label() + " Focused");
      if (event.kind() == WindowEvent::Kind::Blurred) changes.push_back(source.label() + " Blurred");
      if (event.kind() == WindowEvent::Kind::Resized) sizes.push_back(event.size());
    });
  }
  bool has(const std::string& change) const { return std::ranges::find(changes, change) != changes.end(); }
};

// Like GuiApp::when, but goes on after a generous ceiling even when the condition never holds, so
// that a report that does not come fails the expectations rather than the whole run.
void when_or_give_up(GuiApp& gui, std::function<bool()> condition, std::function<void()> then) {
  const auto deadline = steady_clock::now() + std::chrono::seconds(15);
  gui.when([condition = std::move(condition), deadline] { return condition() || steady_clock::now() > deadline; },
           std::move(then));
}

// Runs `then` once the application has handled every event the X server had queued for it: the
// answer to a resize asked for now comes after them.
void after_queued_events(GuiApp& gui, FocusLog& log, const Window& window, std::function<void()> then) {
  const PhysicalSize size = window.inner_size().value();
  const PhysicalSize marker{size.width + 17, size.height};
  (void)window.set_inner_size(marker);
  gui.when([&log, marker] { return std::ranges::find(log.sizes, marker) != log.sizes.end(); }, std::move(then));
}

// Main, focused, and a capture window shown only when a test asks. `run` calls `with_main_focused`
// once main has the focus, with the log cleared of what came before, and runs the loop until the
// test finishes it.
struct Scene {
  GuiApp gui{{declared_window("main", "index.html", "Main"), hidden_capture_window()},
             "if (label === 'main') await report({ ready: true });"};
  FocusLog log;
  KeyboardClient keyboard;

  bool run(std::function<void(App&, Window main)> with_main_focused) {
    gui.on_report = [this, with_main_focused](App& app, const Report&, Reply reply) {
      reply.resolve(nullptr);
      const Window main = *app.get_window("main");
      log.attach(main);
      log.attach(*app.get_window("capture"));
      gui.when([main] { return main.is_focused().value(); }, [this, &app, main, with_main_focused] {
        log.changes.clear();
        with_main_focused(app, main);
      });
    };
    return gui.run();
  }

  static app_context::WindowSettings hidden_capture_window() {
    auto capture = declared_window("capture", "/capture", "Capture");
    capture.visible = false;
    return capture;
  }
};

TEST(GrabFocusInRealViews, AShortcutPressedWhileOurWindowHasTheFocusChangesNoFocus) {
  bool still_focused = false;
  Scene scene;
  ASSERT_TRUE(scene.run([&](App&, Window main) {
    ASSERT_TRUE(scene.keyboard.grab_key_on_root("F7"));
    scene.keyboard.press_grabbed_key();
    scene.keyboard.release_grabbed_key();
    when_or_give_up(scene.gui, [&] { return scene.keyboard.grabbed_key_released(); }, [&, main] {
      after_queued_events(scene.gui, scene.log, main, [&, main] {
        still_focused = main.is_focused().value();
        scene.gui.finish();
      });
    });
  }));
  EXPECT_TRUE(scene.keyboard.grabbed_key_released());
  EXPECT_EQ(scene.log.changes, std::vector<std::string>{});
  EXPECT_TRUE(still_focused);
}

TEST(GrabFocusInRealViews, AWindowFocusedWhileTheKeyIsHeldIsReportedBeforeTheRelease) {
  std::vector<std::string> while_held;
  bool capture_focused_at_the_end = false;
  Scene scene;
  ASSERT_TRUE(scene.run([&](App& app, Window) {
    ASSERT_TRUE(scene.keyboard.grab_key_on_root("F7"));
    scene.keyboard.press_grabbed_key();
    const Window capture = *app.get_window("capture");
    when_or_give_up(scene.gui, [&] { return scene.keyboard.grabbed_key_pressed(); }, [&, capture] {
      // What the capture shortcut does on its press.
      (void)capture.show();
      (void)capture.set_focus();
      when_or_give_up(
          scene.gui, [&] { return scene.log.has("capture Focused") && scene.log.has("main Blurred"); },
          [&, capture] {
            while_held = scene.log.changes;
            scene.keyboard.release_grabbed_key();
            when_or_give_up(scene.gui, [&] { return scene.keyboard.grabbed_key_released(); }, [&, capture] {
              after_queued_events(scene.gui, scene.log, capture, [&, capture] {
                capture_focused_at_the_end = capture.is_focused().value();
                scene.gui.finish();
              });
            });
          });
    });
  }));
  EXPECT_EQ(while_held, (std::vector<std::string>{"main Blurred", "capture Focused"}));
  EXPECT_EQ(scene.log.changes, while_held) << "nothing more at the release";
  EXPECT_TRUE(capture_focused_at_the_end);
}

struct OtherProgramCase {
  const char* name;
  // Takes the keyboard from our focused window: with a program started into `other`, or as the
  // test's own client.
  std::function<void(GuiApp&, KeyboardClient&, std::optional<OtherProgram>& other)> take_the_keyboard;
};

void PrintTo(const OtherProgramCase& c, std::ostream* out) { *out << c.name; }

class OtherProgramTakesTheKeyboard : public ::testing::TestWithParam<OtherProgramCase> {};

TEST_P(OtherProgramTakesTheKeyboard, AndOurWindowIsReportedToLoseTheFocus) {
  std::optional<OtherProgram> other;
  Scene scene;
  ASSERT_TRUE(scene.run([&](App&, Window) {
    GetParam().take_the_keyboard(scene.gui, scene.keyboard, other);
    when_or_give_up(scene.gui, [&] { return scene.log.has("main Blurred"); }, [&] { scene.gui.finish(); });
  }));
  ASSERT_FALSE(scene.log.changes.empty());
  EXPECT_EQ(scene.log.changes.front(), "main Blurred");
}

INSTANTIATE_TEST_SUITE_P(
    GrabFocusInRealViews, OtherProgramTakesTheKeyboard,
    ::testing::Values(
        OtherProgramCase{"ClickedIn",
                         [](GuiApp& gui, KeyboardClient&, std::optional<OtherProgram>& other) {
                           other.emplace();
                           gui.when([] { return !OtherProgram::window().empty(); }, [] { OtherProgram::click(); });
                         }},
        // A menu of another program: an active grab on a window that is no ancestor of ours.
        OtherProgramCase{"GrabbingItOnAWindowOfItsOwn",
                         [](GuiApp&, KeyboardClient& client, std::optional<OtherProgram>&) {
                           EXPECT_TRUE(client.grab_keyboard_on_own_window());
                         }}),
    [](const ::testing::TestParamInfo<OtherProgramCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace webshell::gui_test
