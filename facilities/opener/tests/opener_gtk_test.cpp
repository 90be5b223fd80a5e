// The facility on the real system: GIO's default handler for a scheme, and the link-click script in
// a real web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "opener.hpp"

namespace opener {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A private desktop whose default application for http and https is a recorder that appends each
// URL it is started with to a file. Set up before GLib first reads the XDG folders.
struct RecorderDesktop {
  // root is the temporary desktop folder; record is the file the recorder appends to.
  fs::path root, record;

  // One desktop per process, made on first use and removed at program exit.
  static RecorderDesktop& instance() {
    static RecorderDesktop desktop;
    return desktop;
  }

  RecorderDesktop() {
    std::string pattern = (fs::temp_directory_path() / "opener-desktop-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    record = root / "opened.txt";
    const fs::path script = root / "recorder";
    // The recorder writes its first argument and a newline to record, so each launch adds one
    // line.
    write(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.string() + "'\n");
    // owner_all makes the script executable for its owner.
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(root / "data/applications");
    fs::create_directories(root / "config");
    // %u hands the launched URL to the script as its one argument.
    write(root / "data/applications/recorder.desktop",
          "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script.string() +
              " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
    // Makes the recorder the default handler for both http and https in the private config folder.
    write(root / "config/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/http=recorder.desktop\nx-scheme-handler/https=recorder.desktop\n");
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  }
  ~RecorderDesktop() { fs::remove_all(root); }

  // Reads the whole record again on each call; before the first launch the file is missing and the
  // list is empty.
  std::vector<std::string> opened() const {
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
};

// Runs the default main loop until `done()` holds or a generous time has passed; false then.
template <class Done>
bool spin_until(Done done, std::chrono::seconds patience = std::chrono::seconds(20)) {
  // done() is checked before each iteration, so a condition already true returns at once; the
  // deadline is only checked between iterations.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // A non-blocking iteration plus a 1 ms sleep keeps an idle context from spinning the
    // processor.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

TEST(SystemUrlLauncher, HandsTheUrlToTheDefaultApplicationOfItsScheme) {
  auto& desktop = RecorderDesktop::instance();
  std::optional<webshell::Result<void>> outcome;
  // The query and fragment are in the URL so the test shows they reach the application unchanged.
  system_url_launcher()("https://example.test/a?b=c&d=e#f", [&](webshell::Result<void> r) { outcome = r; });
  ASSERT_TRUE(spin_until([&] { return outcome.has_value(); }));
  ASSERT_TRUE(outcome->ok()) << outcome->error();
  // The outcome can arrive before the recorder has written, so the file is polled separately.
  ASSERT_TRUE(spin_until([&] { return !desktop.opened().empty(); }));
  EXPECT_EQ(desktop.opened(), std::vector<std::string>{"https://example.test/a?b=c&d=e#f"});
}

TEST(SystemUrlLauncher, FailsWhenNoApplicationHandlesTheScheme) {
  RecorderDesktop::instance();
  std::optional<webshell::Result<void>> outcome;
  // A scheme that no desktop file claims must end in an error outcome carrying a message.
  system_url_launcher()("x-jotspark-unhandled://thing", [&](webshell::Result<void> r) { outcome = r; });
  ASSERT_TRUE(spin_until([&] { return outcome.has_value(); }));
  EXPECT_FALSE(outcome->ok());
  EXPECT_NE(outcome->error(), "");
}

// A real web view with a stand-in bridge that records calls, the link-click script, and a last
// click listener that records whether the page's own navigation was prevented (and then prevents
// it, so that no test link is ever followed).
class LinkClickPage {
 public:
  // The three scripts run in this order at document start: the bridge stub exists before the link
  // script calls it, and the recording listener is added only on load, so it comes after the link
  // script's click listener and sees the defaultPrevented that script left.
  LinkClickPage(const std::string& body) {
    auto* content = webkit_user_content_manager_new();
    add_script(content, R"JS(
      window.__calls = [];
      window.__JOTSPARK_BRIDGE__ = { invoke(cmd, args) { window.__calls.push({ cmd, args }); return Promise.resolve(null); } };
    )JS");
    add_script(content, std::string(link_click_script()));
    add_script(content, R"JS(
      window.__prevented = [];
      window.addEventListener('load', () => window.addEventListener('click', (event) => {
        window.__prevented.push(event.defaultPrevented);
        event.preventDefault();
      }));
    )JS");
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    g_object_unref(content);
    // An offscreen window shows nothing, but GTK still needs a display for it.
    window_ = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    // The unary plus turns the capture-free lambda into a plain function pointer for G_CALLBACK;
    // it sets loaded_ once loading has finished.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loaded) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(loaded) = true;
                     }),
                     &loaded_);
    webkit_web_view_load_html(view_, ("<!doctype html><body>" + body + "</body>").c_str(), "http://page.test/");
  }
  ~LinkClickPage() { gtk_widget_destroy(window_); }

  bool wait_loaded() { return spin_until([&] { return loaded_; }); }

  // Clicks the element with `id` and returns {calls, prevented} as the page recorded them.
  json click(const std::string& id) {
    // json(id).dump() gives a quoted, escaped JavaScript string literal; click() dispatches
    // synchronously, so both records are complete when stringified, and splice(0) empties them for
    // the next click.
    const std::string script = "document.getElementById(" + json(id).dump() +
                               ").click(); JSON.stringify({ calls: window.__calls.splice(0), prevented: "
                               "window.__prevented.splice(0) })";
    std::optional<std::string> result;
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* res, gpointer out) {
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &error);
          auto& text = *static_cast<std::optional<std::string>*>(out);
          if (!value) {
            text = json({{"error", error->message}}).dump();
            g_error_free(error);
            return;
          }
          char* s = jsc_value_to_string(value);
          text = s;
          g_free(s);
          g_object_unref(value);
        },
        &result);
    // Without an answer in time the caller gets an error object instead of a parse of nothing.
    if (!spin_until([&] { return result.has_value(); })) return {{"error", "no answer"}};
    return json::parse(*result);
  }

 private:
  static void add_script(WebKitUserContentManager* content, const std::string& source) {
    // Top frame only, at document start, so each script runs before the page's own content.
    auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  bool loaded_ = false;
};

// Each opened case expects exactly one bridge call with the address and prevented true; every
// other case expects no call and prevented false, so the script left the click's default alone.
TEST(LinkClickScript, OpensNewWindowLinksOfTheFourKindsThroughTheBridgeInsteadOfNavigating) {
  LinkClickPage page(R"HTML(
    <a id="https" href="https://example.test/page?q=1" target="_blank">https</a>
    <a id="http" href="http://example.test/" target="_blank">http</a>
    <a id="mailto" href="mailto:someone@example.test" target="_blank">mail</a>
    <a id="tel" href="tel:+4912345" target="_blank">call</a>
    <a href="https://example.test/nested" target="_blank"><span><b id="nested">deep inside</b></span></a>
    <a id="same-window" href="https://example.test/">no target</a>
    <a id="self" href="https://example.test/" target="_self">self</a>
    <a id="file" href="file:///etc/passwd" target="_blank">file</a>
    <a id="ftp" href="ftp://example.test/" target="_blank">ftp</a>
    <a id="script" href="javascript:void(0)" target="_blank">script</a>
    <a id="no-address" target="_blank">no address</a>
    <p id="text">plain text</p>
  )HTML");
  ASSERT_TRUE(page.wait_loaded());

  struct Case {
    std::string id;
    std::optional<std::string> opened;  // none: the script leaves the click alone
  };
  // nested clicks a bold element inside a span inside the link; no-address has no href, so
  // link.href is empty and falsy; text has no link ancestor at all.
  for (const auto& c : std::vector<Case>{
           {"https", "https://example.test/page?q=1"},
           {"http", "http://example.test/"},
           {"mailto", "mailto:someone@example.test"},
           {"tel", "tel:+4912345"},
           {"nested", "https://example.test/nested"},
           {"same-window", std::nullopt},
           {"self", std::nullopt},
           {"file", std::nullopt},
           {"ftp", std::nullopt},
           {"script", std::nullopt},
           {"no-address", std::nullopt},
           {"text", std::nullopt},
       }) {
    const json seen = page.click(c.id);
    ASSERT_FALSE(seen.contains("error")) << c.id << ": " << seen;
    if (c.opened) {
      EXPECT_EQ(seen["calls"], json::array({{{"cmd", "opener|open_url"}, {"args", {{"url", *c.opened}}}}})) << c.id;
      EXPECT_EQ(seen["prevented"], json::array({true})) << c.id;
    } else {
      EXPECT_EQ(seen["calls"], json::array()) << c.id;
      EXPECT_EQ(seen["prevented"], json::array({false})) << c.id;
    }
  }
}

}  // namespace
}  // namespace opener

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // listing needs no display
  // Made before gtk_init_check so GLib sees the recorder's XDG folders from its first read.
  opener::RecorderDesktop::instance();
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "these tests need an X display (run them under xvfb-run)\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
