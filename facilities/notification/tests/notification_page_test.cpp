// The facility as pages meet it: the program's own page in a real web view, with the facility's
// page script, calling through the real bridge. A probe facility's script plays the page and
// reports what it saw through "probe|report".

#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <app_context/app_context.hpp>
#include <webshell/app.hpp>
#include <webshell/app_builder.hpp>

#include "mock_notification_server.hpp"
#include "notification.hpp"

namespace notification {
namespace {

using nlohmann::json;
using testing::MockNotificationServer;

using ReportHandler = std::function<void(const json& report)>;
// What must also have happened before the loop may end (the page's reports come first).
using Finished = std::function<bool()>;

// A facility whose page script plays the page. It counts the reports it receives. When the count
// reaches the expected number, it ends the loop at once, or once `finished` holds.
class PageProbe final : public webshell::Facility {
 public:
  // `finished` may be empty, which means nothing else has to happen before the loop ends.
  PageProbe(std::string script, size_t expected_reports, ReportHandler on_report, Finished finished)
      : script_(std::move(script)),
        expected_(expected_reports),
        on_report_(std::move(on_report)),
        finished_(std::move(finished)) {}

  std::string_view name() const override { return "probe"; }
  std::vector<std::string> page_scripts() const override { return {script_}; }
  void register_commands(webshell::CommandRegistry& registry) override {
    // The report is handed on and resolved before the loop may be asked to end, so the page's
    // `await report(...)` settles.
    registry.add("probe|report", [this](webshell::App& app, const webshell::CallContext&, json args, webshell::Reply reply) {
      on_report_(args);
      reply.resolve(nullptr);
      // The loop can end only when the count equals the expected number exactly. Any further
      // report does not trigger it again.
      if (++received_ == expected_) end_when_finished(app);
    });
  }

 private:
  // Looks again every 20 ms; the run's guard bounds the wait.
  void end_when_finished(webshell::App& app) {
    // With no predicate, or a predicate that already holds, the loop ends now with code 0.
    if (!finished_ || finished_()) return app.request_exit(0);
    // Stored for the timer callback, which only receives the probe.
    app_ = &app;
    // Polls every 20 ms. The source removes itself once it has asked for the exit, and keeps
    // polling while `finished` is false.
    g_timeout_add(20, [](gpointer data) noexcept -> gboolean {
      auto* probe = static_cast<PageProbe*>(data);
      if (!probe->finished_()) return G_SOURCE_CONTINUE;
      probe->app_->request_exit(0);
      return G_SOURCE_REMOVE;
    }, this);
  }

  // The probe's script, which `run_page` wraps as an async function before passing it here.
  std::string script_;
  size_t expected_;
  ReportHandler on_report_;
  Finished finished_;
  // The number of reports received so far, compared with `expected_` after each one.
  size_t received_ = 0;
  webshell::App* app_ = nullptr;
};

// Helpers every probe script starts with.
constexpr std::string_view kProbePrelude = R"JS(
const bridge = window.__JOTSPARK_BRIDGE__;
const report = (what) => bridge.invoke('probe|report', what);
const permissionSettled = () => new Promise((resolve) => {
  const poll = () => (Notification.permission !== 'default' ? resolve(Notification.permission) : setTimeout(poll, 10));
  poll();
});
)JS";

// Loads the program's page in its main window with the notification facility and the probe, and
// runs the loop until the probe has had `expected_reports` reports and `finished` holds. Returns
// the loop's exit code (1 when the page never finished).
int run_page(NotifierFactory notifier, const std::string& probe_body, size_t expected_reports, ReportHandler on_report,
             Finished finished = {}) {
  // The probe's command gets the same grants as `notify`, so the page is allowed to call it. `at`
  // throws if `notify` has no entry.
  auto context = app_context::build_app_context();
  auto& grants = context.authorisation.allowedOperations;
  grants["probe|report"] = grants.at("notification|notify");

  webshell::AppBuilder builder;
  builder.add_facility(std::make_unique<NotificationFacility>(std::move(notifier)));
  // The prelude and body are wrapped in an async function that runs at once, so the body may use
  // `await`.
  builder.add_facility(std::make_unique<PageProbe>("(async () => {" + std::string(kProbePrelude) + probe_body + "})();",
                                                   expected_reports, std::move(on_report), std::move(finished)));
  auto app = builder.build(std::move(context));
  if (!app) {
    ADD_FAILURE() << "the application was not built: " << app.error();
    return -1;
  }
  // A pointer to the app is handed to the guard timer, which receives it as its data.
  webshell::App* running = &app.value();
  // A safety bound only: a page that works reports long before it.
  guint guard = g_timeout_add_seconds(60, [](gpointer data) noexcept -> gboolean {
    static_cast<webshell::App*>(data)->request_exit(1);
    return G_SOURCE_REMOVE;
  }, running);
  // On code 0 the guard is still pending and must be removed. When the guard ended the run, it has
  // already removed itself by returning `G_SOURCE_REMOVE`.
  int code = running->run({});
  if (code == 0) g_source_remove(guard);
  return code;
}

// Stands in for the desktop side where the page's behaviour, not libnotify, is under test.
struct NotifierRecord {
  std::vector<NotificationRequest> shown;
  bool reachable = true;
  // The number of `check_server` calls made so far, so a test can tell how often the page asked
  // about permission.
  int server_checks = 0;
};

class RecordingNotifier final : public Notifier {
 public:
  explicit RecordingNotifier(std::shared_ptr<NotifierRecord> record) : record_(std::move(record)) {}
  void show(NotificationRequest request, ShowDone done) override {
    record_->shown.push_back(std::move(request));
    done({});
  }
  // Counts before answering, so a report that arrives afterwards sees the updated count.
  void check_server(ReachableDone done) override {
    ++record_->server_checks;
    done(record_->reachable);
  }

 private:
  std::shared_ptr<NotifierRecord> record_;
};

// The application name is ignored. Every notifier made this way writes to the same record.
NotifierFactory recording(std::shared_ptr<NotifierRecord> record) {
  return [record](const std::string&) { return std::make_unique<RecordingNotifier>(record); };
}

// The constructor ignores `tag`. A title with no options gives an absent body. A call with no
// arguments throws a TypeError before notify is sent, so exactly two requests are recorded.
TEST(NotificationPageScript, TheConstructorShowsTitleAndBody) {
  auto record = std::make_shared<NotifierRecord>();
  json seen;
  int code = run_page(recording(record), R"JS(
    await permissionSettled();
    const n = new Notification('Saved', { body: 'Sent to Notion', tag: 'ignored' });
    new Notification('Only a title');
    let thrown = '';
    try { new Notification(); } catch (e) { thrown = e.name; }
    report({ title: n.title, body: n.body, thrown });
  )JS", 1, [&](const json& report) { seen = report; });

  ASSERT_EQ(code, 0) << "the page did not report";
  EXPECT_EQ(seen, (json{{"title", "Saved"}, {"body", "Sent to Notion"}, {"thrown", "TypeError"}}));
  ASSERT_EQ(record->shown.size(), 2u);
  EXPECT_EQ(record->shown[0], (NotificationRequest{"Saved", "Sent to Notion"}));
  EXPECT_EQ(record->shown[1], (NotificationRequest{"Only a title", std::nullopt}));
}

// Runs once with a reachable server and once without, and each run builds its own page.
TEST(NotificationPageScript, PermissionIsAskedOnceAtLoadAndRecorded) {
  for (bool reachable : {true, false}) {
    SCOPED_TRACE(reachable ? "server answers" : "no server");
    auto record = std::make_shared<NotifierRecord>();
    record->reachable = reachable;
    std::vector<json> seen;
    std::vector<int> checks_at_report;
    // `await report(...)` makes the first report's handler run before `requestPermission` is sent,
    // so the first snapshot sees only the load-time check.
    int code = run_page(recording(record), R"JS(
      const atLoad = await permissionSettled();
      // Later reads do not ask again.
      await new Promise((resolve) => setTimeout(resolve, 50));
      await report({ atLoad, again: Notification.permission });
      let viaCallback = null;
      const asked = await Notification.requestPermission((state) => { viaCallback = state; });
      report({ asked, viaCallback, after: Notification.permission });
    )JS", 2, [&](const json& report) {
      // The counter is copied when each report arrives. The counts expected are 1 after load and 2
      // after `requestPermission`.
      seen.push_back(report);
      checks_at_report.push_back(record->server_checks);
    });

    ASSERT_EQ(code, 0) << "the page did not report";
    const char* state = reachable ? "granted" : "denied";
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (json{{"atLoad", state}, {"again", state}}));
    EXPECT_EQ(checks_at_report[0], 1) << "the load asks exactly once";
    EXPECT_EQ(seen[1], (json{{"asked", state}, {"viaCallback", state}, {"after", state}}));
    EXPECT_EQ(checks_at_report[1], 2) << "requestPermission asks the shell";
  }
}

// Uses real libnotify against a server that stays up for the whole test.
TEST(NotificationPage, ANotifyCallArrivesAtTheServerWithTitleAndBody) {
  MockNotificationServer server;
  json seen;
  // The factory function is passed in directly, so the notifier gets the configured application
  // name.
  int code = run_page(make_libnotify_notifier, R"JS(
    const permission = await permissionSettled();
    const answer = await bridge.invoke('notification|notify',
        { title: 'Success', body: 'The note was successfully sent to Notion!' });
    new Notification('Clipboard Error', { body: 'An error occurred while accessing the clipboard.' });
    report({ permission, answer });
  )JS", 1, [&](const json& report) { seen = report; },
      // The constructor's notification is on its way when the page reports; ending the program
      // before it arrives would drop it.
      [&] { return server.received().size() >= 2; });

  ASSERT_EQ(code, 0) << "the page did not report, or the server did not receive both notifications";
  // With a server present, the permission settles to "granted", and an awaited notify resolves
  // with null.
  EXPECT_EQ(seen, (json{{"permission", "granted"}, {"answer", nullptr}}));
  auto received = server.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].app_name, "Jotspark");
  EXPECT_EQ(received[0].summary, "Success");
  EXPECT_EQ(received[0].body, "The note was successfully sent to Notion!");
  EXPECT_EQ(received[1].summary, "Clipboard Error");
  EXPECT_EQ(received[1].body, "An error occurred while accessing the clipboard.");
}

// Runs with no notification server at all.
TEST(NotificationPage, WithoutANotificationServiceThePageHearsOfTheFailure) {
  json seen;
  // The page waits up to 30 s for the constructor's rejection to show up as an unhandled rejection
  // whose text equals the awaited notify's rejection text.
  int code = run_page(make_libnotify_notifier, R"JS(
    // The program's own page has unhandled failures of its own; only ours count here.
    const unhandled = [];
    window.addEventListener('unhandledrejection', (event) => unhandled.push(String(event.reason)));
    const permission = await permissionSettled();
    let rejected = null;
    try {
      await bridge.invoke('notification|notify', { title: 'Error', body: 'Failed to send note.' });
    } catch (e) {
      rejected = e;
    }
    new Notification('Error', { body: 'Failed to send note to integrations' });
    for (let waited = 0; !unhandled.includes(rejected) && waited < 30000; waited += 20) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    report({ permission, rejected, constructorFailureSeen: unhandled.includes(rejected) });
  )JS", 1, [&](const json& report) { seen = report; });

  // Without a server, the permission settles to "denied", and the awaited notify rejects with a
  // string naming the D-Bus service.
  ASSERT_EQ(code, 0) << "the page did not report";
  EXPECT_EQ(seen["permission"], "denied");
  ASSERT_TRUE(seen["rejected"].is_string()) << seen.dump();
  EXPECT_NE(seen["rejected"].get<std::string>().find("org.freedesktop.Notifications"), std::string::npos)
      << seen.dump();
  // The constructor has nobody to reject to; its failure reaches the page's error capture.
  EXPECT_EQ(seen["constructorFailureSeen"], true);
}

}  // namespace
}  // namespace notification
