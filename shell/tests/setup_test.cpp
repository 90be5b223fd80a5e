// The set-up hook and the handlers on the fake platform: the tray icon and its menu, hiding
// instead of closing, refused exit requests, "Quit" and the way back without a tray host.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <webshell_testing/test_app.hpp>

#include "handlers.hpp"
#include "setup.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
using webshell::RunEvent;
using webshell::TrayIconEvent;
using webshell::WindowEvent;
using webshell::testing::FakeTrayState;
using webshell::testing::FakeWindowState;
using webshell::testing::TestApp;

// Sixty-four bytes, all 0x7f: a 4 by 4 icon at 4 bytes per pixel, which the tray icon must carry
// unchanged.
const std::vector<uint8_t> kIconPixels(4 * 4 * 4, 0x7f);

// Builds a test app around shell_setup under a fresh temporary XDG_CONFIG_HOME, so window state
// saved by one test never reaches another; the destructor restores the variable and removes the
// folder.
class Shell {
 public:
  explicit Shell(std::vector<std::string> labels = {"main"}) {
    // mkdtemp rewrites the XXXXXX in place, so root_ takes the created folder's real name.
    char pattern[] = "/tmp/shell-setup-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An unset variable is remembered as nullopt, so the destructor can unset it again instead of
    // setting it to an empty value.
    saved_config_ = config ? std::optional<std::string>(config) : std::nullopt;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);

    // The raw pointer is taken before the unique_ptr is moved into the builder, so the set-up hook
    // and the tests can still reach the facility.
    auto facility = std::make_unique<window_state::WindowStateFacility>(window_state::Settings{});
    window_state = facility.get();
    webshell::AppBuilder builder;
    builder.add_facility(std::move(facility));
    // The hook captures this, so the Shell must stay where it is while the app runs.
    builder.set_setup_hook([this](webshell::App& app) { return shell_setup(app, *window_state); });
    auto context = webshell::testing::test_context(labels);
    // The tray icon is made from this window icon, which the first test checks pixel for pixel.
    context.windowIcon = {4, 4, kIconPixels};
    test.emplace(webshell::testing::build_app_with_context(std::move(builder), std::move(context)));
    // Run events go through the shell's own on_run_event, which the exit-request test relies on.
    test->start(on_run_event);
  }
  ~Shell() {
    // The app is torn down first, while its configuration folder and variable still exist.
    test.reset();
    saved_config_ ? setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root_);
  }

  FakeWindowState& main() { return test->window("main"); }
  // at(0) throws when the set-up made no tray icon.
  FakeTrayState& tray() { return *test->platform->trays.at(0); }
  fs::path state_file() const { return root_ / "com.jotspark.test/.window-state.json"; }
  // A regular file where the app's configuration folder belongs makes every later save of the
  // window state fail.
  void block_state_folder() { std::ofstream(root_ / "com.jotspark.test") << "a file where the folder belongs"; }

  window_state::WindowStateFacility* window_state = nullptr;
  std::optional<TestApp> test;

 private:
  fs::path root_;
  std::optional<std::string> saved_config_;
};

TEST(ShellSetup, PutsTheWindowIconWithItsOneItemMenuIntoTheTrayAndShowsMain) {
  Shell shell;
  ASSERT_EQ(shell.test->platform->trays.size(), 1u);
  const auto& settings = shell.tray().settings;
  ASSERT_TRUE(settings.menu.has_value());
  ASSERT_EQ(settings.menu->items.size(), 1u);
  const auto& item = settings.menu->items[0];
  EXPECT_EQ(std::make_tuple(item.id, item.text, item.enabled), std::make_tuple("quit", "Quit", true));
  EXPECT_EQ(std::make_tuple(settings.icon.width, settings.icon.height, settings.icon.rgba),
            std::make_tuple(4, 4, kIconPixels));
  EXPECT_FALSE(settings.tooltip.has_value());
  EXPECT_TRUE(settings.show_menu_on_left_click);
  EXPECT_TRUE(shell.main().visible && shell.main().focused);
  EXPECT_EQ(shell.test->platform->exit_code, std::nullopt);
}

TEST(MainWindowEvents, CloseAndMinimiseHideMainAndTheTrayIconsLeftReleaseBringsItBack) {
  Shell shell;
  auto& main = shell.main();
  // user_close returning false means the close was refused: main is hidden, not destroyed.
  EXPECT_FALSE(main.user_close());
  EXPECT_FALSE(main.visible);
  EXPECT_FALSE(main.destroyed);

  main.visible = true;
  // A resize that is not a minimise leaves main as it is.
  main.observer->on_resized({800, 600});  // not minimised: nothing
  EXPECT_TRUE(main.visible);
  main.minimized = true;
  main.observer->on_resized({160, 28});
  EXPECT_FALSE(main.visible);

  // Of these clicks only a left button release of kind Click brings main back, in the order show,
  // unminimize, set_focus.
  const struct {
    const char* what;
    TrayIconEvent event;
    bool brings_back;
  } clicks[] = {
      {"left press", {TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Down}, false},
      {"right release", {TrayIconEvent::Kind::Click, TrayIconEvent::Button::Right, TrayIconEvent::ButtonState::Up}, false},
      {"middle release", {TrayIconEvent::Kind::Click, TrayIconEvent::Button::Middle, TrayIconEvent::ButtonState::Up}, false},
      {"double click", {TrayIconEvent::Kind::DoubleClick, TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Up}, false},
      {"left release", {TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Up}, true},
  };
  for (const auto& click : clicks) {
    SCOPED_TRACE(click.what);
    main.calls.clear();
    // Calls and focus are reset so each click is judged only by what it did.
    main.focused = false;
    shell.tray().observer->on_icon_event(click.event);
    if (click.brings_back) {
      EXPECT_EQ(main.calls, (std::vector<std::string>{"show", "unminimize", "set_focus"}));
      EXPECT_TRUE(main.visible && !main.minimized && main.focused);
    } else {
      EXPECT_TRUE(main.calls.empty());
    }
  }
}

TEST(RunEvents, EveryExitRequestIsRefusedWhateverItsCode) {
  Shell shell({"main", "quick-capture"});
  // No code, 0, 3 and the restart code are all refused; drain runs what each request queued.
  for (std::optional<int> code : {std::optional<int>{}, std::optional<int>{0}, std::optional<int>{3},
                                  std::optional<int>{webshell::kRestartExitCode}}) {
    shell.test->app->request_exit(code);
    shell.test->platform->drain();
  }
  // Closing another window ends nothing either.
  EXPECT_TRUE(shell.test->window("quick-capture").user_close());
  shell.test->platform->drain();
  EXPECT_FALSE(shell.main().destroyed);
  EXPECT_EQ(shell.test->platform->exit_code, std::nullopt);

  RunEvent exit(RunEvent::Kind::Exit, 0);
  // The Exit event itself is let through, so the system can still end the app.
  on_run_event(*shell.test->app, exit);  // the system's end passes
  EXPECT_FALSE(exit.exit_prevented());
}

TEST(TrayMenu, QuitSavesEveryWindowThenEndsWithZeroEvenWhenTheSaveFails) {
  {
    Shell shell;
    shell.main().size = {1024, 700};
    // An unknown menu id changes nothing.
    shell.tray().observer->on_menu_item("other");
    EXPECT_EQ(shell.test->platform->exit_code, std::nullopt);
    shell.tray().observer->on_menu_item("quit");
    EXPECT_EQ(shell.test->platform->exit_code, 0);
    // 1024 proves the size set just before Quit reached the state file.
    EXPECT_EQ(window_state::read_records(shell.state_file()).at("main").width, 1024u);
  }
  {
    Shell shell;
    shell.block_state_folder();
    testing::internal::CaptureStderr();
    shell.tray().observer->on_menu_item("quit");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shell.test->platform->exit_code, 0);
    // rfind from position 0 returns 0 only when the text starts with that prefix.
    EXPECT_EQ(err.rfind("the window state could not be saved: ", 0), 0u) << err;
  }
}

TEST(NoTrayHost, BringsMainBackOnlyWhileNoTrayIconIsEmbedded) {
  Shell shell;
  auto& main = shell.main();
  main.visible = false;
  show_main_without_tray_host(*shell.test->app);
  EXPECT_FALSE(main.visible) << "the tray icon is the way back";

  // With no tray host to embed the icon, main is the only way back and is shown and focused.
  shell.tray().embedded = false;
  show_main_without_tray_host(*shell.test->app);
  EXPECT_TRUE(main.visible && main.focused);
}

}  // namespace
}  // namespace app
