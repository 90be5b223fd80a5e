/*
 * Runs a real application on the GTK platform in which every app page is the test script wrapped
 * by html_page, and records what pages send back through "test|report". The scheme handler answers
 * each URI with an entry of extra_pages or else with that one page, and logs it in served_uris.
 * run builds the application, starts a watchdog thread and blocks in the main loop until finish()
 * or the timeout asks it to exit. The watchdog and the main thread share finished_ under mutex_;
 * every 50 ms the watchdog posts check_waits to the main thread, which is why when() must be
 * called there.
 */
#include "gui_app.hpp"

#include <thread>

#include <gtest/gtest.h>

#include <app_context/authorisation.hpp>
#include <webshell/app_builder.hpp>

#include "gtk/gtk_platform.hpp"

namespace webshell::gui_test {
namespace {

// "test|report" and "test|echo", granted to every local page by the test's table.
class TestFacility final : public Facility {
 public:
  // Holds a reference to the GuiApp, which owns the application and so outlives this facility.
  explicit TestFacility(GuiApp& gui) : gui_(gui) {}
  std::string_view name() const override { return "test"; }
  void register_commands(CommandRegistry& registry) override {
    // The report is stored before on_report runs, so `reports` already holds it inside the
    // callback; with no on_report the call resolves to null so the page's await goes on.
    registry.add("test|report", [this](App& app, const CallContext& call, nlohmann::json args, Reply reply) {
      Report report{call.window_label, args, call};
      gui_.reports.push_back(report);
      if (gui_.on_report) {
        gui_.on_report(app, report, reply);
      } else {
        reply.resolve(nullptr);
      }
    });
    // Answers with args["value"], or JSON null when the key is missing.
    registry.add("test|echo", [](App&, const CallContext&, nlohmann::json args, Reply reply) {
      reply.resolve(args.value("value", nlohmann::json()));
    });
  }

 private:
  GuiApp& gui_;
};

// Starts from the table built for that address and appends, for each of the two test commands, one
// grant with the single pattern "*" and local execution.
app_context::AuthorisationTable test_table() {
  auto table = app_context::build_authorisation_table("http://127.0.0.1:9");
  for (const char* name : {"test|report", "test|echo"}) {
    app_context::OperationGrant grant{{app_context::WildcardPattern::parse("*").unwrap()}, {}, std::nullopt,
                                      app_context::LocalExecution{}};
    table.allowedOperations[name].push_back(std::move(grant));
  }
  return table;
}

// The script runs as the body of an async function; a throw or rejection is turned into a report
// {crashed: stack}, so it shows up in `reports` rather than only ending in a timeout.
std::string html_page(const std::string& script) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><script>\n"
         "const bridge = window.__JOTSPARK_BRIDGE__;\n"
         "const label = bridge.windowLabel;\n"
         "const report = (data) => bridge.invoke('test|report', data);\n"
         "(async () => {\n" +
         script +
         "\n})().catch((e) => report({ crashed: String(e && e.stack || e) }));\n"
         "</script></body></html>";
}

}  // namespace

// Sets only label, url and title; every other setting keeps its default.
app_context::WindowSettings declared_window(const std::string& label, const std::string& url, const std::string& title) {
  app_context::WindowSettings settings;
  settings.label = label;
  settings.url = url;
  settings.title = title;
  return settings;
}

GuiApp::GuiApp(std::vector<app_context::WindowSettings> declared, std::string page_script)
    : declared_(std::move(declared)), script_(std::move(page_script)) {}

bool GuiApp::run(std::function<void(App&)> on_ready, std::chrono::seconds timeout) {
  // Built once; the newline keeps the prelude's last statement apart from the script's first.
  const std::string page = html_page(page_prelude + "\n" + script_);
  auto platform = gtk::make_gtk_platform(
      {"com.jotspark.webshell-test", [this, page](std::string_view uri) -> app_context::PageResponse {
         served_uris.emplace_back(uri);
         auto extra = extra_pages.find(std::string(uri));
         const std::string& body = extra != extra_pages.end() ? extra->second : page;
         return {200, {{"Content-Type", "text/html"}, {"Access-Control-Allow-Origin", "app://localhost"}}, body};
       }});
  // A failed platform or build becomes a test failure and the loop never runs.
  if (!platform) {
    ADD_FAILURE() << platform.error();
    return false;
  }
  app_context::AppContext context{};
  context.config.appName = "Jotspark";
  context.config.appIdentifier = "com.jotspark.webshell-test";
  context.config.declaredWindows = declared_;
  context.authorisation = test_table();

  AppBuilder builder;
  builder.add_facility(std::make_unique<TestFacility>(*this));
  if (on_ready) {
    // Only set when on_ready is given; it runs inside the build's setup and always reports
    // success.
    builder.set_setup_hook([on_ready](App& app) -> Result<void> {
      on_ready(app);
      return {};
    });
  }
  auto built = builder.build(std::move(context), std::move(platform).value());
  if (!built) {
    ADD_FAILURE() << built.error();
    return false;
  }
  // Emplaced before the watchdog starts, since the watchdog dereferences app_.
  app_.emplace(std::move(built).value());

  // Polls the waits every 50 ms and ends the loop at the timeout.
  std::thread watchdog([this, timeout] {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    // The predicate makes wait_for return true once finished_ is set, which ends the loop;
    // otherwise each 50 ms round checks the deadline and posts check_waits, so a 60 s timeout
    // allows about 1200 rounds.
    while (!finished_cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return finished_; })) {
      if (std::chrono::steady_clock::now() > deadline) {
        timed_out_ = true;
        app_->run_on_main_thread([this] { app_->request_exit(1); });
        return;
      }
      app_->run_on_main_thread([this] { check_waits(); });
    }
  });
  // Blocks until request_exit; the event callback ignores every event.
  app_->run([](App&, RunEvent&) {});
  // Sets finished_ if no one did, so the watchdog's wait ends before the join.
  finish();
  watchdog.join();
  if (timed_out_) {
    std::string seen;
    // On timeout the failure lists every report so far as window and JSON.
    for (const auto& r : reports) seen += "\n  " + r.window + ": " + r.data.dump();
    ADD_FAILURE() << "timed out; reports so far:" << seen;
  }
  return !timed_out_;
}

// The flag is set under mutex_ so the watchdog's predicate sees it; a second call returns before
// notifying or asking for exit again.
void GuiApp::finish() {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
  }
  finished_cv_.notify_all();
  app_->request_exit(0);
}

void GuiApp::when(std::function<bool()> condition, std::function<void()> then) {
  waits_.push_back({std::move(condition), std::move(then)});
}

// i advances only past waits that do not yet hold; a met wait is erased before `then` runs, so
// `then` may call when() and the new wait is checked in the same pass. With [A holds, B not], A is
// removed and run, i stays 0 and B is checked next.
void GuiApp::check_waits() {
  for (size_t i = 0; i < waits_.size();) {
    if (waits_[i].condition()) {
      auto then = std::move(waits_[i].then);
      waits_.erase(waits_.begin() + static_cast<std::ptrdiff_t>(i));
      then();
    } else {
      ++i;
    }
  }
}

}  // namespace webshell::gui_test
