// The window facility as pages call it: targets by label, window creation from options.

#include <gtest/gtest.h>

#include <webshell_testing/test_app.hpp>

namespace webshell::testing {
namespace {

struct WindowCommandsTest : ::testing::Test {
  // Only "main" exists at start. Other windows come from create calls.
  TestApp test = started_app({"main"});

  // The caller defaults to "main". Draining delivers the answer, and a missing answer yields a
  // default PageAnswer after the failed EXPECT.
  PageAnswer call(const std::string& cmd, nlohmann::json args, const std::string& caller = "main") {
    auto answer = test.window(caller).invoke(cmd, std::move(args));
    test.platform->drain();
    EXPECT_TRUE(answer->has_value());
    return answer->value_or(PageAnswer{});
  }
};

const nlohmann::json kQuickCaptureOptions = {
    {"url", "/quick-capture"}, {"title", "Jotspark Quick Capture"}, {"height", 560}, {"width", 700},
    {"fullscreen", false},     {"center", true},                    {"resizable", false},
    {"minimizable", false},    {"decorations", false},              {"maximizable", false},
    {"closable", false},       {"visible", false},                  {"skipTaskbar", true},
    {"acceptFirstMouse", true}};

TEST_F(WindowCommandsTest, CreatesAWindowFromTheRequestedOptions) {
  auto created = call("webview|create_webview_window", {{"label", "quick-capture"}, {"options", kQuickCaptureOptions}});
  ASSERT_TRUE(created.ok) << created.error;
  auto& window = test.window("quick-capture");
  EXPECT_EQ(window.spec.url, "app://localhost/quick-capture");
  EXPECT_EQ(window.spec.settings.label, "quick-capture");
  EXPECT_EQ(window.spec.settings.width, 700);
  EXPECT_FALSE(window.spec.settings.visible);
  EXPECT_TRUE(window.spec.settings.center);
  // The bridge object comes first, made for this window's labels.
  ASSERT_FALSE(window.spec.page_scripts.empty());
  // The first page script embeds the window's own label, so each window's bridge object knows
  // which window it is in.
  EXPECT_NE(window.spec.page_scripts[0].find("windowLabel: \"quick-capture\""), std::string::npos);

  EXPECT_EQ(call("window|get_all_windows", nlohmann::json::object()).value,
            nlohmann::json::array({"main", "quick-capture"}));
}

// The page learns whether what it leaves unpainted shows what lies behind the window: only a
// transparent window on a composited screen is see-through.
TEST_F(WindowCommandsTest, TellsThePageWhetherItsWindowIsSeeThrough) {
  struct Case {
    const char* label;
    bool transparent;
    bool composited;
    const char* told;
  };
  // Only transparent plus composited gives seeThrough true. The platform's composited flag is set
  // before each creation so each window sees its own case.
  for (const Case& c : {Case{"pinned-note-1", true, true, "seeThrough: true"},
                        Case{"pinned-note-2", true, false, "seeThrough: false"},
                        Case{"quick-capture", false, true, "seeThrough: false"}}) {
    test.platform->composited = c.composited;
    auto created = call("webview|create_webview_window",
                        {{"label", c.label}, {"options", {{"url", "/"}, {"transparent", c.transparent}}}});
    ASSERT_TRUE(created.ok) << created.error;
    EXPECT_NE(test.window(c.label).spec.page_scripts[0].find(c.told), std::string::npos) << c.label;
  }
}

TEST_F(WindowCommandsTest, ALabelInUseIsRefusedAndTheWindowStaysAsItWas) {
  ASSERT_TRUE(call("webview|create_webview_window", {{"label", "quick-capture"}, {"options", kQuickCaptureOptions}}).ok);
  // Kept to prove the refused creation touches nothing: same object, still visible, no calls
  // recorded, same uri.
  auto first = test.platform->window("quick-capture");
  first->visible = true;

  auto again = call("webview|create_webview_window",
                    {{"label", "quick-capture"}, {"options", {{"url", "/elsewhere"}, {"visible", false}}}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.error, "a window with label `quick-capture` already exists");
  EXPECT_EQ(test.platform->window("quick-capture"), first);
  EXPECT_TRUE(first->visible);
  EXPECT_TRUE(first->calls.empty());
  EXPECT_EQ(first->uri, "app://localhost/quick-capture");
}

TEST_F(WindowCommandsTest, BadCreationRequestsAreRefused) {
  EXPECT_FALSE(call("webview|create_webview_window", {{"options", kQuickCaptureOptions}}).ok);
  // The error names the offending option and the expected type.
  EXPECT_EQ(call("webview|create_webview_window", {{"label", "x"}, {"options", {{"width", "wide"}}}}).error,
            "invalid window option `width`: expected a number");
  EXPECT_FALSE(call("webview|create_webview_window", {{"label", ""}}).ok);
  // The platform's failure text is passed back unchanged, and none of these failures adds a
  // window.
  test.platform->fail_window_creation = "no display";
  EXPECT_EQ(call("webview|create_webview_window", {{"label", "y"}}).error, "no display");
  EXPECT_EQ(call("window|get_all_windows", nlohmann::json::object()).value, nlohmann::json::array({"main"}));
}

TEST_F(WindowCommandsTest, OperationsActOnTheTargetNotTheCaller) {
  ASSERT_TRUE(call("webview|create_webview_window", {{"label", "pinned-note-3"}, {"options", {{"url", "/pinned-note/3"}}}}).ok);
  // A pinned note may hide the main window: only the caller is checked.
  ASSERT_TRUE(call("window|hide", {{"label", "main"}}, "pinned-note-3").ok);
  EXPECT_FALSE(test.window("main").visible);
  EXPECT_TRUE(test.window("pinned-note-3").visible);

  struct Case {
    std::string cmd;
    std::string call;
  } cases[] = {{"window|show", "show"},           {"window|set_focus", "set_focus"},
               {"window|minimize", "minimize"},   {"window|unminimize", "unminimize"},
               {"window|maximize", "maximize"},   {"window|start_dragging", "start_dragging"}};
  // Each command addressed to pinned-note-3 records its operation as the last call on that window,
  // not on the caller.
  for (const auto& c : cases) {
    ASSERT_TRUE(call(c.cmd, {{"label", "pinned-note-3"}}).ok) << c.cmd;
    EXPECT_EQ(test.window("pinned-note-3").calls.back(), c.call);
  }
}

TEST_F(WindowCommandsTest, QueriesAnswerWithTheWindowsState) {
  auto& main = test.window("main");
  main.minimized = true;
  main.size = {1600, 1200};
  main.position = {10, -20};
  // A minimized window still reports itself visible.
  EXPECT_EQ(call("window|is_minimized", {{"label", "main"}}).value, true);
  EXPECT_EQ(call("window|is_visible", {{"label", "main"}}).value, true);
  EXPECT_EQ(call("window|inner_size", {{"label", "main"}}).value, nlohmann::json({{"width", 1600}, {"height", 1200}}));
  // Position keeps its sign: y is -20.
  EXPECT_EQ(call("window|outer_position", {{"label", "main"}}).value, nlohmann::json({{"x", 10}, {"y", -20}}));
  // toggle_maximize on an unmaximized window maximizes it.
  EXPECT_EQ(call("window|toggle_maximize", {{"label", "main"}}).ok, true);
  EXPECT_TRUE(main.maximized);
}

TEST_F(WindowCommandsTest, AMissingTargetOrLabelIsAnError) {
  EXPECT_EQ(call("window|show", {{"label", "quick-capture"}}).error, "window not found: quick-capture");
  EXPECT_EQ(call("window|show", nlohmann::json::object()).error, "invalid args: `label` must be a string");
  // Dragging a hidden window fails instead of grabbing the pointer.
  test.window("main").visible = false;
  // The visible flag is checked first, so dragging a hidden window returns an error.
  EXPECT_EQ(call("window|start_dragging", {{"label", "main"}}).error, "window is not shown");
}

TEST_F(WindowCommandsTest, CloseIsARequestTheHandlersMayRefuse) {
  ASSERT_TRUE(call("webview|create_webview_window", {{"label", "pinned-note-3"}}).ok);
  // main's handler turns a close request into a hide, so the close below succeeds yet main
  // survives, hidden.
  auto attached = test.app->get_window("main")->on_event([](Window& window, WindowEvent& event) {
    if (event.kind() == WindowEvent::Kind::CloseRequested) {
      event.prevent_close();
      (void)window.hide();
    }
  });
  ASSERT_TRUE(attached.ok());
  ASSERT_TRUE(call("window|close", {{"label", "main"}}, "pinned-note-3").ok);
  EXPECT_FALSE(test.window("main").destroyed);
  EXPECT_FALSE(test.window("main").visible);

  // A page that closes its own window gets no answer: its view is gone.
  auto own = test.window("pinned-note-3").invoke("window|close", {{"label", "pinned-note-3"}});
  test.platform->drain();
  // The answer never arrives because the calling view is destroyed before its reply. The window is
  // also removed from the app.
  EXPECT_FALSE(own->has_value());
  EXPECT_TRUE(test.window("pinned-note-3").destroyed);
  EXPECT_FALSE(test.app->get_window("pinned-note-3"));
  // The label is free again: a note pinned a second time gets a new window.
  EXPECT_TRUE(call("webview|create_webview_window", {{"label", "pinned-note-3"}}).ok);
}

}  // namespace
}  // namespace webshell::testing
