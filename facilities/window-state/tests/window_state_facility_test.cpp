// The facility on the fake platform: restore rules, what window events record, saves and its
// bridge calls.

#include "window_state.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <webshell_testing/test_app.hpp>

namespace window_state {
namespace {

namespace fs = std::filesystem;
using webshell::PhysicalPosition;
using webshell::PhysicalSize;
using webshell::testing::FakeWindowState;
using webshell::testing::PageAnswer;
using webshell::testing::TestApp;

// A private configuration folder, holding the given records before the application starts.
class Fixture {
 public:
  // With `with_config_folder` false, both XDG_CONFIG_HOME and HOME are unset so the facility finds
  // no configuration folder.
  explicit Fixture(const Records& saved = {}, std::vector<std::string> labels = {"main", "quick-capture"},
                   bool with_config_folder = true) {
    // mkdtemp replaces the XXXXXX in the buffer in place, creating a unique folder.
    char pattern[] = "/tmp/window-state-facility-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The old values are kept so the destructor can put the environment back.
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    if (with_config_folder) {
      setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
      unsetenv("HOME");
    }
    if (!saved.empty()) {
      // The records are written before the app is built, so the facility finds them at start.
      EXPECT_TRUE(write_records(file(), saved).ok());
    }

    Settings settings;
    // The "quick-capture" window is excluded from the restore at window creation.
    settings.skip_initial_restore = {"quick-capture"};
    auto facility = std::make_unique<WindowStateFacility>(settings);
    // A raw pointer is kept before ownership moves to the builder; it stays usable while `test`
    // lives.
    state = facility.get();
    webshell::AppBuilder builder;
    builder.add_facility(std::move(facility));
    test.emplace(webshell::testing::build_test_app(std::move(builder), labels));
  }
  ~Fixture() {
    // The app is destroyed first, so it is gone before the environment is restored and the folder
    // removed.
    test.reset();
    for (const auto& [name, value] : saved_env_) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    fs::remove_all(root_);
  }

  // The records file lives in an application folder under XDG_CONFIG_HOME.
  fs::path file() const { return root_ / "com.jotspark.test/.window-state.json"; }
  FakeWindowState& window(const std::string& label) { return test->window(label); }
  WindowGeometry record(const std::string& label) { return state->records().at(label); }
  Records saved() { return read_records(file()); }

  PageAnswer call(const std::string& cmd, nlohmann::json args = nlohmann::json::object()) {
    auto answer = window("main").invoke(cmd, std::move(args));
    test->platform->drain();
    EXPECT_TRUE(answer->has_value()) << cmd << " got no answer";
    // A missing answer becomes a failed PageAnswer with "<no answer>" as its error.
    return answer->value_or(PageAnswer{false, nullptr, "<no answer>"});
  }

  WindowStateFacility* state = nullptr;
  std::optional<TestApp> test;

 private:
  fs::path root_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_env_;
};

// This record is 640 by 480 at (100, 50), previously at (7, 8), not maximised, visible, decorated,
// and not full screen.
const WindowGeometry kPlaced{640, 480, 100, 50, 7, 8, false, true, true, false};

// set_title is left out because it is no geometry call.
std::vector<std::string> geometry_calls(const FakeWindowState& window) {
  std::vector<std::string> out;
  for (const auto& call : window.calls) {
    if (call != "set_title") out.push_back(call);
  }
  return out;
}

TEST(WindowStateRestore, AppliesASavedRecordWhenTheWindowIsCreatedAndShowsAndFocusesIt) {
  Fixture f({{"main", kPlaced}});
  f.test->start();
  auto& main = f.window("main");
  // The restore applies decorations, size, position and full screen in that order, then shows and
  // focuses a visible window.
  EXPECT_EQ(geometry_calls(main), (std::vector<std::string>{"set_decorations", "set_inner_size", "set_outer_position",
                                                            "set_fullscreen", "show", "set_focus"}));
  EXPECT_EQ(main.size, (PhysicalSize{640, 480}));
  EXPECT_EQ(main.position, (PhysicalPosition{100, 50}));
  EXPECT_TRUE(main.visible && main.focused);
  EXPECT_EQ(f.record("main"), kPlaced);
}

TEST(WindowStateRestore, FollowsEachRuleOfTheRecord) {
  // In these cases, a rectangle at (5000, 5000) touches no monitor, so only the size is applied.
  // At (-639, -479), one corner pixel of 640 by 480 lies on a monitor, which is enough for the
  // position. A saved maximised window is first placed at its previous position. A hidden record
  // is neither shown nor focused.
  const struct {
    const char* why;
    WindowGeometry saved;
    std::vector<std::string> calls;
    PhysicalPosition position;  // where the window ends up (the fake starts windows at 0,0)
    bool maximized, fullscreen, decorated;
  } cases[] = {
      {"maximised: at the position before maximising, then maximised",
       {640, 480, 0, 0, 300, 200, true, true, true, false},
       {"set_decorations", "set_inner_size", "set_outer_position", "maximize", "set_fullscreen", "show", "set_focus"},
       {300, 200}, true, false, true},
      {"a rectangle on no monitor: the size only",
       {640, 480, 5000, 5000, 0, 0, false, true, true, false},
       {"set_decorations", "set_inner_size", "set_fullscreen", "show", "set_focus"}, {0, 0}, false, false, true},
      {"only the bottom-right corner on the monitor", {640, 480, -639, -479, 0, 0, false, true, true, false},
       {"set_decorations", "set_inner_size", "set_outer_position", "set_fullscreen", "show", "set_focus"},
       {-639, -479}, false, false, true},
      {"the monitor's right edge is outside it", {640, 480, 1920, 0, 0, 0, false, true, true, false},
       {"set_decorations", "set_inner_size", "set_fullscreen", "show", "set_focus"}, {0, 0}, false, false, true},
      {"hidden, undecorated, full screen: not shown",
       {640, 480, 10, 10, 0, 0, false, false, false, true},
       {"set_decorations", "set_inner_size", "set_outer_position", "set_fullscreen"}, {10, 10}, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Fixture f({{"main", c.saved}});
    f.test->start();
    auto& main = f.window("main");
    EXPECT_EQ(geometry_calls(main), c.calls);
    EXPECT_EQ(main.position, c.position);
    EXPECT_EQ(main.size, (PhysicalSize{640, 480}));
    EXPECT_EQ(std::make_tuple(main.maximized, main.fullscreen, main.decorated),
              std::make_tuple(c.maximized, c.fullscreen, c.decorated));
  }
}

TEST(WindowStateRestore, ADefaultRecordIsNoRecordAndAWindowNotYetShownKeepsItsPlaceOpen) {
  // A default-constructed record counts as none: the window is only shown and focused.
  Fixture f({{"main", WindowGeometry{}}});
  f.test->start();
  auto& main = f.window("main");
  EXPECT_EQ(geometry_calls(main), (std::vector<std::string>{"show", "set_focus"}));
  EXPECT_EQ(f.record("main"), WindowGeometry{});

  // Once shown, a restore records its present state without moving it.
  main.position = {30, 40};
  // Restoring an already shown window records its present state, here the fake's 800 by 600 at
  // (30, 40).
  ASSERT_TRUE(f.state->restore(*f.test->app->get_window("main"), kAllAspects).ok());
  EXPECT_EQ(f.record("main"), (WindowGeometry{800, 600, 30, 40, 0, 0, false, true, true, false}));
  EXPECT_EQ(main.position, (PhysicalPosition{30, 40}));
}

TEST(WindowStateRestore, TheSkippedLabelIsNotRestoredAtCreationButItsRecordFollowsItsWindow) {
  Fixture f({{"quick-capture", kPlaced}});
  f.test->start();
  auto& capture = f.window("quick-capture");
  // The skipped window gets no calls at all, not even show.
  EXPECT_EQ(geometry_calls(capture), std::vector<std::string>{});
  capture.observer->on_resized({500, 300});
  EXPECT_EQ(f.record("quick-capture").width, 500u);
  EXPECT_EQ(f.record("main"), WindowGeometry{});  // every window gets a record
}

TEST(WindowStateEvents, AMoveShiftsThePositionIntoPrevUnlessItIsNoMoveOrTheWindowIsMinimised) {
  Fixture f({{"main", kPlaced}});
  f.test->start();
  auto& main = f.window("main");
  // The window manager's report of where the restore put the window is no move.
  main.observer->on_moved({100, 50});
  EXPECT_EQ(f.record("main"), kPlaced);

  main.observer->on_moved({110, 60});
  auto record = f.record("main");
  EXPECT_EQ(std::make_tuple(record.x, record.y, record.prev_x, record.prev_y), std::make_tuple(110, 60, 100, 50));

  // While minimised, moves and resizes leave the record alone.
  main.minimized = true;
  main.observer->on_moved({-32000, -32000});
  main.observer->on_resized({160, 28});
  EXPECT_EQ(f.record("main"), record);

  main.minimized = false;
  main.maximized = true;
  main.observer->on_resized({1920, 1080});
  // Compare the next test, where an undecorated maximised window does record its size.
  EXPECT_EQ(f.record("main").width, 640u) << "a maximised size is not recorded";
  main.maximized = false;
  main.observer->on_resized({700, 500});
  EXPECT_EQ(f.record("main").width, 700u);
}

TEST(WindowStateEvents, PlacingAWindowRestoredMaximisedKeepsWhereItWasBeforeMaximising) {
  // Restored maximised with a previous position of (300, 150). A move then updates x and y but
  // keeps that previous position.
  Fixture f({{"main", {640, 480, 0, 32, 300, 150, true, true, true, false}}});
  f.test->start();
  auto& main = f.window("main");
  ASSERT_TRUE(main.maximized);
  main.observer->on_moved({0, 0});  // the maximised place, now that a panel is gone
  EXPECT_EQ(f.record("main"), (WindowGeometry{640, 480, 0, 0, 300, 150, true, true, true, false}));

  // Maximised by the user: the move records where the window was.
  Fixture g({{"main", kPlaced}});
  g.test->start();
  // The window is maximised after restoring, so the move shifts the old (100, 50) into prev.
  g.window("main").maximized = true;
  g.window("main").observer->on_moved({0, 0});
  EXPECT_EQ(std::make_pair(g.record("main").prev_x, g.record("main").prev_y), std::make_pair(100, 50));
}

TEST(WindowStateEvents, AMaximisedUndecoratedWindowStillRecordsItsSize) {
  Fixture f;
  f.test->start();
  auto& main = f.window("main");
  main.decorated = false;
  main.maximized = true;
  main.observer->on_resized({1000, 700});
  EXPECT_EQ(f.record("main").width, 1000u);
}

TEST(WindowStateEvents, MovesThatHappenWhileARestoreRunsAreNotRecorded) {
  Fixture f({{"main", kPlaced}});
  f.test->start();
  auto& main = f.window("main");
  auto handle = *f.test->app->get_window("main");
  // The fake reports the focus the restore gives at once; the window "moves" meanwhile.
  bool moved = false;
  (void)handle.on_event([&](webshell::Window&, webshell::WindowEvent& event) {
    if (event.kind() != webshell::WindowEvent::Kind::Focused || moved) return;
    moved = true;
    main.observer->on_moved({1, 2});
    main.observer->on_resized({3, 4});
  });
  // The window starts unfocused so that the restore's focus really produces a Focused event.
  main.focused = false;
  ASSERT_TRUE(f.state->restore(handle, kAllAspects).ok());
  ASSERT_TRUE(moved);
  EXPECT_EQ(f.record("main"), kPlaced);
}

TEST(WindowStateSave, UpdatesOpenWindowsAndKeepsRecordsOfWindowsLongGone) {
  // A record for a window that is not open is kept through the save.
  Fixture f({{"pinned-note-9", kPlaced}});
  f.test->start();
  auto& main = f.window("main");
  main.size = {900, 700};
  main.position = {11, 12};
  main.fullscreen = true;
  ASSERT_TRUE(f.state->save_all(*f.test->app, kAllAspects).ok());
  const auto saved = f.saved();
  EXPECT_EQ(saved.at("pinned-note-9"), kPlaced);
  // The full-screen state is saved along with the size and position.
  EXPECT_EQ(saved.at("main"), (WindowGeometry{900, 700, 11, 12, 0, 0, false, true, true, true}));
  EXPECT_TRUE(saved.contains("quick-capture"));
}

TEST(WindowStateSave, AMinimisedOrMaximisedWindowKeepsItsSizeAndPositionAndAZeroSizeIsIgnored) {
  Fixture f({{"main", kPlaced}});
  f.test->start();
  auto& main = f.window("main");
  main.minimized = true;
  main.maximized = true;
  // With the window minimised and maximised, only the maximised flag reaches the record; size and
  // position stay as in kPlaced.
  main.size = {1, 1};
  main.position = {0, 0};
  ASSERT_TRUE(f.state->save_all(*f.test->app, kAllAspects).ok());
  auto expected = kPlaced;
  expected.maximized = true;
  EXPECT_EQ(f.saved().at("main"), expected);

  main.minimized = main.maximized = false;
  // A zero width is ignored, so the saved width stays 640.
  main.size = {0, 480};
  ASSERT_TRUE(f.state->save_all(*f.test->app, kSize).ok());
  EXPECT_EQ(f.saved().at("main").width, 640u);
}

TEST(WindowStateSave, TheApplicationsEndSaves) {
  Fixture f;
  f.test->start();
  f.window("main").size = {1024, 768};
  // The system's exit triggers a save.
  f.test->platform->system_exit();
  f.test->platform->drain();
  EXPECT_EQ(f.saved().at("main").width, 1024u);
}

TEST(WindowStateSave, WithoutAConfigurationFolderIsAnError) {
  Fixture f({}, {"main"}, /*with_config_folder=*/false);
  f.test->start();
  auto saved = f.state->save_all(*f.test->app, kAllAspects);
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().find("no configuration folder"), std::string::npos) << saved.error();
}

TEST(WindowStateCommands, AnswerWithTheirTexts) {
  Fixture f({{"main", kPlaced}});
  f.test->start();
  EXPECT_EQ(f.call("window_state|filename").value, ".window-state.json");
  // 64 is the first value with a bit above the low six, and a negative number is also rejected. A
  // numeric string is not an integer.
  for (const auto& [args, error] : std::vector<std::pair<nlohmann::json, std::string>>{
           {{{"flags", 64}}, "Invalid state flags bits: 64"},
           {{{"flags", -1}}, "Invalid state flags bits: -1"},
           {{{"flags", "63"}}, "invalid args: `flags` must be an integer"},
       }) {
    auto answer = f.call("window_state|save_window_state", args);
    EXPECT_EQ(std::make_pair(answer.ok, answer.error), std::make_pair(false, error)) << args;
  }
  // 63 passes the flags check, so the error comes from the unknown label.
  auto missing = f.call("window_state|restore_state", {{"label", "pinned-note-1"}, {"flags", 63}});
  EXPECT_EQ(missing.error, "Couldn't find window with label: pinned-note-1");
  EXPECT_EQ(f.call("window_state|restore_state", {{"label", "main"}, {"flags", 128}}).error,
            "Invalid state flags bits: 128");

  f.window("main").size = {300, 200};
  // Flag 1 covers the size: it saves the width here and restores the size below.
  EXPECT_TRUE(f.call("window_state|save_window_state", {{"flags", 1}}).ok);
  EXPECT_EQ(f.saved().at("main").width, 300u);
  f.window("main").size = {1, 1};
  EXPECT_TRUE(f.call("window_state|restore_state", {{"label", "main"}, {"flags", 1}}).ok);
  EXPECT_EQ(f.window("main").size, (PhysicalSize{300, 200}));
}

}  // namespace
}  // namespace window_state
