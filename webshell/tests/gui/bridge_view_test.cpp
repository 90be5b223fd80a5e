// The bridge in real web views: pages load from the app-page scheme, every call passes the
// check with the labels the shell knows, answers arrive as data.

#include <thread>

#include <gtest/gtest.h>

#include "gui_app.hpp"

namespace webshell::gui_test {
namespace {

// Holds a closing script tag, both quote kinds, a backslash, U+2028 and a non-ASCII letter; the
// echo must return it unchanged. The page writes "<\/script>" in its literal, which is the same
// string in JavaScript.
const std::string kTricky = "</script><b>\"quoted\" 'single' \\ \u2028 é</b>";

TEST(BridgeInRealViews, APageFromTheAppSchemeTalksThroughTheBridge) {
  GuiApp gui({declared_window("main", "index.html", "Bridge")}, R"JS(
    // "<\/script>" keeps the test page's own script element whole.
    const echoed = await bridge.invoke('test|echo', { value: { text: '<\/script><b>"quoted" \'single\' \\ \u2028 é</b>', n: [1, null] } });
    const posted = await (await fetch('/data?x=1', { method: 'POST', body: 'ignored' })).text();
    let missing;
    try { await bridge.invoke('window|center', { label }); } catch (e) { missing = e; }
    await report({ href: location.href, label, webview: bridge.webviewLabel, echoed, posted, missing });
  )JS");
  // Keyed by the full URI including the query; the page fetches this URI with POST and a body, and
  // must still get this text.
  gui.extra_pages["app://localhost/data?x=1"] = "served for any method";
  // Resolving the reply lets the page's report promise settle before the loop is ended.
  gui.on_report = [&](App&, const Report&, Reply reply) {
    reply.resolve(nullptr);
    gui.finish();
  };
  ASSERT_TRUE(gui.run());
  ASSERT_EQ(gui.reports.size(), 1u);
  const auto& data = gui.reports[0].data;
  ASSERT_FALSE(data.contains("crashed")) << data;
  EXPECT_EQ(gui.reports[0].window, "main");
  // "index.html" maps to the bare origin, so the page sees no trailing path.
  EXPECT_EQ(data["href"], "app://localhost");  // the bare origin, as opened
  EXPECT_EQ(data["label"], "main");
  EXPECT_EQ(data["webview"], "main");
  EXPECT_EQ(data["echoed"], nlohmann::json({{"text", kTricky}, {"n", {1, nullptr}}}));
  EXPECT_EQ(data["posted"], "served for any method");
  // No command named window|center is found, and the rejection reaches the page as a plain string
  // it can report.
  EXPECT_EQ(data["missing"], "Command center not found");
  EXPECT_EQ(gui.served_uris.front(), "app://localhost");
}

TEST(BridgeInRealViews, MinimiseIsRefusedFromQuickCaptureAndGrantedToMain) {
  GuiApp gui({declared_window("main", "index.html", "Main"), declared_window("quick-capture", "/quick-capture", "Quick")},
             R"JS(
    try {
      await bridge.invoke('window|minimize', { label });
      await report({ minimized: true });
    } catch (e) {
      await report({ refused: e });
    }
  )JS");
  // Minimising reaches the window's handlers as a resize that finds it minimised.
  bool resized_minimised = false;
  gui.on_report = [&](App&, const Report&, Reply reply) {
    reply.resolve(nullptr);
    // Minimising reaches main asynchronously, so the loop ends only once both windows have
    // reported and main's resize handler has seen it minimised.
    if (gui.reports.size() == 2) gui.when([&] { return resized_minimised; }, [&] { gui.finish(); });
  };
  ASSERT_TRUE(gui.run([&](App& app) {
    // Registered in the setup callback of run, before the pages' scripts send any call.
    ASSERT_TRUE(app.get_window("main")->on_event([&](Window& window, WindowEvent& event) {
      if (event.kind() == WindowEvent::Kind::Resized && window.is_minimized().value()) resized_minimised = true;
    }).ok());
  }));
  std::map<std::string, nlohmann::json> by_window;
  for (const auto& r : gui.reports) by_window[r.window] = r.data;
  EXPECT_EQ(by_window["main"], nlohmann::json({{"minimized", true}}));
  EXPECT_EQ(by_window["quick-capture"], nlohmann::json({{"refused", "Command window|minimize not allowed by ACL"}}));
  // The ACL refusal must also leave the quick-capture window itself unchanged.
  EXPECT_FALSE(gui.app().get_window("quick-capture")->is_minimized().value());
}

TEST(BridgeInRealViews, AnAnswerAfterItsViewWasDestroyedIsDroppedSafely) {
  GuiApp gui({declared_window("main", "index.html", "Main"), declared_window("quick-capture", "/quick-capture", "Quick")},
             R"JS(
    if (label === 'quick-capture') await report({ holding: true });
    else await report({ waiting: true });
  )JS");
  std::optional<Reply> held;
  std::thread late;
  bool answered_late = false;
  gui.on_report = [&](App& app, const Report& report, Reply reply) {
    if (report.window == "main") return reply.resolve(nullptr);
    // Keeps the quick-capture reply unanswered while its window is destroyed.
    held = reply;
    auto quick = *app.get_window("quick-capture");
    ASSERT_TRUE(quick.on_event([&](Window&, WindowEvent& event) {
      if (event.kind() != WindowEvent::Kind::Destroyed) return;
      // Answer from a worker once the view is gone, then let the loop deliver it.
      late = std::thread([&, reply = *held] {
        reply.resolve("too late");
        // The flag is set on the main thread, after the late answer has been queued, so the check
        // below reads it without a data race.
        app.run_on_main_thread([&] { answered_late = true; });
      });
      held.reset();
    }).ok());
    ASSERT_TRUE(quick.destroy().ok());
    // Finishing waits for that flag, which shows the loop kept running after a reply to a
    // destroyed view arrived.
    gui.when([&] { return answered_late; }, [&] { gui.finish(); });
  };
  ASSERT_TRUE(gui.run());
  // Joined only after run returns, so the worker never outlives the objects its lambda refers to.
  late.join();
  EXPECT_FALSE(gui.app().get_window("quick-capture"));
  EXPECT_TRUE(gui.app().get_window("main")->is_visible().value());
}

}  // namespace
}  // namespace webshell::gui_test
