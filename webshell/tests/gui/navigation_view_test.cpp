// Real views never leave app://localhost: frames of other origins cannot reach the bridge, a
// followed foreign link goes to the external-link handler, everything else goes nowhere.

#include <algorithm>

#include <gtest/gtest.h>

#include "display_environment.hpp"
#include "gui_app.hpp"
#include "loopback_http_server.hpp"

namespace webshell::gui_test {
namespace {

TEST(NavigationInRealViews, FramesOfOtherOriginsInsideMainGetNoWayToTheBridge) {
  // Only supplies a foreign origin; POST bodies are ignored.
  LoopbackHttpServer server("<!doctype html><p>foreign</p>", [](std::string) {});
  // The page adds an http frame and a sandboxed srcdoc frame, waits for the sandboxed frame's
  // postMessage and reports what it saw once.
  GuiApp gui({declared_window("main", "index.html", "Main")}, R"JS(
    const frame = document.createElement('iframe');
    frame.src = ORIGIN + '/frame';
    document.body.appendChild(frame);

    // A sandboxed frame has an origin of its own, and runs script inside "main".
    const answered = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data)));
    const sandboxed = document.createElement('iframe');
    sandboxed.sandbox = 'allow-scripts';
    sandboxed.srcdoc = `<script>(async () => {
      const out = { own: typeof window.__JOTSPARK_BRIDGE__, calls: [] };
      const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.bridge;
      out.handler = typeof handler;
      const calls = [['window|get_all_windows', {}], ['event|emit', { event: 'Ping' }], ['window|minimize', { label: 'main' }]];
      for (const [cmd, args] of calls) {
        if (!handler) break;
        try { await handler.postMessage(JSON.stringify({ id: 1, cmd, args })); out.calls.push('granted ' + cmd); }
        catch (e) { out.calls.push(String(e)); }
      }
      try { parent.__JOTSPARK_BRIDGE__.invoke('window|minimize', { label: 'main' }); out.parent = 'reached'; }
      catch (e) { out.parent = e.name; }
      try { parent.document.dispatchEvent(new CustomEvent('__jotspark_bridge_call', { detail: '1:{}', cancelable: true })); out.relay = 'reached'; }
      catch (e) { out.relay = e.name; }
      parent.postMessage(out, '*');
    })();<\/script>`;
    document.body.appendChild(sandboxed);
    const frameSaw = await answered;
    await report({ frameSaw });
  )JS");
  // The single report ends the loop.
  gui.on_report = [&](App&, const Report&, Reply reply) {
    reply.resolve(nullptr);
    gui.finish();
  };
  // ORIGIN is the loopback server's.
  gui.page_prelude = "const ORIGIN = '" + server.origin() + "';";
  ASSERT_TRUE(gui.run());
  ASSERT_EQ(gui.reports.size(), 1u);
  EXPECT_EQ(gui.reports[0].window, "main");
  const auto& saw = gui.reports[0].data["frameSaw"];
  // typeof gives "undefined" when the frame has neither the bridge object nor the message handler.
  EXPECT_EQ(saw["own"], "undefined");
  EXPECT_EQ(saw["handler"], "undefined");
  // Empty because without a handler the loop breaks before any call.
  EXPECT_EQ(saw["calls"], nlohmann::json::array());
  // These hold the name of what reaching into the parent threw.
  EXPECT_EQ(saw["parent"], "SecurityError");
  EXPECT_EQ(saw["relay"], "SecurityError");
  // The minimize attempted from the frame had no effect on the window.
  EXPECT_FALSE(gui.app().get_window("main")->is_minimized().value());
  // connections() counts accepted sockets, so 0 means no connection was made at all.
  EXPECT_EQ(server.connections(), 0) << "the http frame must not even be requested";
}

TEST(NavigationInRealViews, AFollowedForeignLinkOpensOutsideAndThePageStays) {
  LoopbackHttpServer server("<!doctype html><p>foreign</p>", [](std::string) {});
  GuiApp gui({declared_window("main", "index.html", "Main")}, R"JS(
    const follow = (href, target) => {
      const link = document.createElement('a');
      link.href = href;
      link.textContent = href;
      if (target) link.target = target;
      document.body.appendChild(link);
      link.click();
    };
    follow('file:///etc/passwd');
    follow('https://example.test/followed');
    location.href = ORIGIN + '/scripted';
    // A link for a new window opens only on a real click: the test clicks anywhere in the window.
    const blank = document.createElement('a');
    blank.href = 'https://example.test/new-window';
    blank.target = '_blank';
    blank.style.cssText = 'position: fixed; inset: 0; display: block';
    document.body.appendChild(blank);
    await report({ clickable: true });
    await report({ href: location.href });
  )JS");
  gui.page_prelude = "const ORIGIN = '" + server.origin() + "';";
  // Filled by the external-link handler set in on_ready.
  std::vector<std::string> opened;
  bool stayed = false;
  gui.on_report = [&](App&, const Report& report, Reply reply) {
    reply.resolve(nullptr);
    // Activates the window titled "Main" and clicks at 200,200, which lies on the full-window
    // link.
    if (report.data.contains("clickable")) {
      command_output("xdotool search --onlyvisible --name '^Main$' windowactivate --sync mousemove --window %1 200 200 click 1");
    }
    if (report.data.contains("href")) {
      stayed = report.data["href"] == "app://localhost";
      gui.when([&] { return opened.size() >= 2; }, [&] { gui.finish(); });
    }
  };
  ASSERT_TRUE(gui.run([&](App& app) {
    app.on_external_link([&](App&, const std::string& url) { opened.push_back(url); });
  }));
  // Sorted because the test does not fix the order in which the two links arrive.
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.test/followed", "https://example.test/new-window"}));
  EXPECT_TRUE(stayed);
  EXPECT_EQ(gui.app().get_window("main")->url().value(), "app://localhost");
  EXPECT_EQ(server.connections(), 0);
  // A single entry means the page was served only for its first load.
  EXPECT_EQ(gui.served_uris, std::vector<std::string>{"app://localhost"}) << "the page was never loaded again";
}

}  // namespace
}  // namespace webshell::gui_test
