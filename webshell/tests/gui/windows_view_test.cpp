// Real windows: the event broadcast across pages, focus events from the window manager, windows
// created from page requests with their options.

#include <gtest/gtest.h>

#include "display_environment.hpp"
#include "gui_app.hpp"

namespace webshell::gui_test {
namespace {

// Groups report data by the label of the sending window, each window's list kept in arrival order
// so tests can index reports by position.
std::map<std::string, std::vector<nlohmann::json>> by_window(const std::vector<Report>& reports) {
  std::map<std::string, std::vector<nlohmann::json>> out;
  for (const auto& r : reports) out[r.window].push_back(r.data);
  return out;
}

// The X window id of the toplevel with this exact title.
std::string x_window(const std::string& title) {
  // xdotool matches the title as an anchored pattern, so only an exact title matches and the first
  // such window wins; the trailing newline is stripped so the id can be placed in another command
  // line.
  std::string id = command_output("xdotool search --name '^" + title + "$' 2>/dev/null | head -n1");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

// Empty when no window has this title, otherwise xprop's raw output, which tests search for state
// atom names.
std::string net_wm_state(const std::string& title) {
  const std::string id = x_window(title);
  return id.empty() ? "" : command_output("xprop -id " + id + " _NET_WM_STATE 2>/dev/null");
}

TEST(WindowsInRealViews, AnEmittedEventReachesEveryWindowIncludingTheSender) {
  GuiApp gui({declared_window("main", "index.html", "Main"), declared_window("quick-capture", "/quick-capture", "Quick")},
             R"JS(
    const id = await bridge.listen('NoteUpdated', { kind: 'Any' }, (e) => report({ got: e }));
    const go = await report({ listening: id });
    if (go) await bridge.invoke('event|emit', { event: 'NoteUpdated', payload: { id: 3, text: '<\/script>"\'' } });
  )JS");
  // Main's reply is held back until both pages listen, so its emit cannot go out before
  // quick-capture has subscribed.
  std::optional<Reply> main_waiting;
  int listening = 0;
  gui.on_report = [&](App&, const Report& report, Reply reply) {
    if (report.data.contains("listening")) {
      // Main emits once both pages listen.
      if (report.window == "main") {
        main_waiting = reply;
      } else {
        // Quick-capture is answered false at once, so only main ever emits.
        reply.resolve(false);
      }
      // Each page reports listening once, so at the second report main's reply has been stored
      // whichever page came first.
      if (++listening == 2) main_waiting->resolve(true);
      return;
    }
    reply.resolve(nullptr);
    // Four reports in all: one listening and one received event per window.
    if (gui.reports.size() == 4) gui.finish();
  };
  ASSERT_TRUE(gui.run());
  auto reports = by_window(gui.reports);
  for (const char* window : {"main", "quick-capture"}) {
    // Each window's first report is its listening id and its second the event, which carries that
    // same subscription id and the payload with the escaped text arriving as </script>"'.
    ASSERT_EQ(reports[window].size(), 2u) << window;
    const auto& listened = reports[window][0]["listening"];
    EXPECT_EQ(reports[window][1]["got"], nlohmann::json({{"event", "NoteUpdated"},
                                                         {"id", listened},
                                                         {"payload", {{"id", 3}, {"text", "</script>\"'"}}}}))
        << window;
  }
}

TEST(WindowsInRealViews, FocusEventsReachTheSubscriptionsBoundToThatWindow) {
  GuiApp gui({declared_window("main", "index.html", "Main"), declared_window("quick-capture", "/quick-capture", "Quick")},
             R"JS(
    if (label !== 'main') return;
    await bridge.listen('WindowFocused', { kind: 'WebviewWindow', label: 'quick-capture' }, (e) => report({ focused: e.event }));
    await bridge.listen('WindowBlurred', { kind: 'WebviewWindow', label: 'quick-capture' }, (e) => report({ blurred: e.event }));
    await report({ ready: true });
  )JS");
  // Main takes the focus first; from then on quick-capture gains it, then loses it to main.
  std::vector<nlohmann::json> after_main_focused;
  // Set only once main really holds the focus; reports from before that are ignored.
  bool main_focused = false;
  gui.on_report = [&](App& app, const Report& report, Reply reply) {
    reply.resolve(nullptr);
    if (report.data.contains("ready")) {
      (void)app.get_window("main")->set_focus();
      gui.when([&app] { return app.get_window("main")->is_focused().value(); },
               [&] {
                 main_focused = true;
                 (void)app.get_window("quick-capture")->set_focus();
               });
      return;
    }
    // A blur of quick-capture from before can still be on its way.
    if (!main_focused || (after_main_focused.empty() && !report.data.contains("focused"))) return;
    after_main_focused.push_back(report.data);
    // Once quick-capture has gained the focus, focusing main again should blur it, and that blur
    // ends the test.
    if (report.data.contains("focused")) {
      (void)app.get_window("main")->set_focus();
    } else {
      gui.finish();
    }
  };
  ASSERT_TRUE(gui.run());
  EXPECT_EQ(after_main_focused, (std::vector<nlohmann::json>{{{"focused", "WindowFocused"}}, {{"blurred", "WindowBlurred"}}}));
}

TEST(WindowsInRealViews, PageCreatedWindowsTakeTheirOptionsAndALabelInUseIsRefused) {
  GuiApp gui({declared_window("main", "index.html", "Main")}, R"JS(
    if (label === 'main') {
      await bridge.invoke('webview|create_webview_window', { label: 'quick-capture', options: {
        url: '/quick-capture', title: 'Jotspark Quick Capture', height: 560, width: 700, fullscreen: false,
        center: true, resizable: false, minimizable: false, decorations: false, maximizable: false,
        closable: false, visible: false, skipTaskbar: true, acceptFirstMouse: true } });
      await bridge.invoke('webview|create_webview_window', { label: 'pinned-note-5', options: {
        url: '/pinned-note/5', title: 'Pinned note', height: 400, width: 300, maximized: false,
        decorations: false, visible: true, skipTaskbar: true, transparent: true, alwaysOnTop: true } });
      let refused;
      try {
        await bridge.invoke('webview|create_webview_window', { label: 'pinned-note-5',
          options: { url: '/elsewhere', width: 500, height: 100, visible: false } });
      } catch (e) { refused = e; }
      await report({ refused });
    } else {
      await report({ path: location.pathname });
    }
  )JS");
  gui.on_report = [&](App& app, const Report&, Reply reply) {
    reply.resolve(nullptr);
    // Three reports: main's refusal and one path report from each created page; only then is the
    // window manager checked.
    if (gui.reports.size() < 3) return;
    // Once the window manager shows the pinned note, show quick-capture too and wait for it.
    gui.when([] { return net_wm_state("Pinned note").find("_NET_WM_STATE_ABOVE") != std::string::npos; },
             [&] {
               (void)app.get_window("quick-capture")->show();
               // xprop's output is non-empty as soon as the title resolves to an X window.
               gui.when([] { return !net_wm_state("Jotspark Quick Capture").empty(); }, [&] { gui.finish(); });
             });
  };
  ASSERT_TRUE(gui.run());
  auto reports = by_window(gui.reports);
  // The second creation under a label in use is refused with this text, and the first pinned
  // window is kept, as its path report shows.
  EXPECT_EQ(reports["main"][0], nlohmann::json({{"refused", "a window with label `pinned-note-5` already exists"}}));
  EXPECT_EQ(reports["pinned-note-5"][0], nlohmann::json({{"path", "/pinned-note/5"}}));
  EXPECT_EQ(reports["quick-capture"][0], nlohmann::json({{"path", "/quick-capture"}}));

  App& app = gui.app();
  auto pinned = *app.get_window("pinned-note-5");
  EXPECT_EQ(pinned.url().value(), "app://localhost/pinned-note/5");
  EXPECT_TRUE(pinned.is_visible().value());
  // Width 300 and height 400 from the options, in that order.
  EXPECT_EQ(pinned.inner_size().value(), (PhysicalSize{300, 400}));
  EXPECT_FALSE(pinned.is_decorated().value());
  const std::string pinned_state = net_wm_state("Pinned note");
  EXPECT_NE(pinned_state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << pinned_state;
  // No compositor runs here, so the see-through window stays opaque: an RGBA window would show
  // whatever the X server leaves behind it. (With a compositor it is see-through: the real-binary
  // capture test shows that.)
  EXPECT_EQ(command_output("xwininfo -id " + x_window("Pinned note")).find("Depth: 32"), std::string::npos);

  auto quick = *app.get_window("quick-capture");
  EXPECT_EQ(quick.inner_size().value(), (PhysicalSize{700, 560}));
  EXPECT_FALSE(quick.is_decorated().value());
  EXPECT_FALSE(quick.is_resizable().value());
  // center was asked for, so the window sits at (screen size minus window size) halved, within two
  // pixels.
  const auto position = quick.outer_position().value();
  EXPECT_NEAR(position.x, (DisplayEnvironment::kScreenWidth - 700) / 2, 2);
  EXPECT_NEAR(position.y, (DisplayEnvironment::kScreenHeight - 560) / 2, 2);
  EXPECT_NE(net_wm_state("Jotspark Quick Capture").find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos);
  // The main window, which asked for no transparency, is not a 32-bit window either.
  EXPECT_EQ(command_output("xwininfo -id " + x_window("Main")).find("Depth: 32"), std::string::npos);
}

}  // namespace
}  // namespace webshell::gui_test
