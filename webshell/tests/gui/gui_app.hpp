#pragma once
// A real application (GTK windows, WebKit views, the app-page scheme) whose every page runs a
// test script. Pages report back through "test|report"; the test decides when the loop ends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <app_context/app_context.hpp>
#include <webshell/app.hpp>

namespace webshell::gui_test {

struct Report {
  std::string window;
  nlohmann::json data;
  CallContext call;
};

class GuiApp {
 public:
  // `page_script` runs in every app page as the body of an async function with `bridge`
  // (window.__JOTSPARK_BRIDGE__), `label` (its window label) and `report(data)` in scope.
  GuiApp(std::vector<app_context::WindowSettings> declared, std::string page_script);

  // Called on the main thread for each report; the answer goes back to the page.
  std::function<void(App&, const Report&, Reply)> on_report;
  // Script put before the test script in every app page (constants the test chooses).
  std::string page_prelude;
  // Extra answers of the app-page scheme, by exact URI.
  std::map<std::string, std::string> extra_pages;

  // Runs the loop until finish() or the timeout; false on timeout.
  bool run(std::function<void(App&)> on_ready = {}, std::chrono::seconds timeout = std::chrono::seconds(60));
  void finish();
  // Checks `condition` on the main loop every 50 ms until it holds, then runs `then` once.
  void when(std::function<bool()> condition, std::function<void()> then);

  App& app() { return *app_; }
  std::vector<Report> reports;
  std::vector<std::string> served_uris;

 private:
  std::vector<app_context::WindowSettings> declared_;
  std::string script_;
  std::optional<App> app_;
  std::mutex mutex_;
  std::condition_variable finished_cv_;
  bool finished_ = false;
  std::atomic<bool> timed_out_{false};
  struct Wait {
    std::function<bool()> condition;
    std::function<void()> then;
  };
  std::vector<Wait> waits_;  // main thread only
  void check_waits();
};

app_context::WindowSettings declared_window(const std::string& label, const std::string& url, const std::string& title);

}  // namespace webshell::gui_test
