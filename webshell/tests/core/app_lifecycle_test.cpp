// Building, the set-up hook, facility order, run and exit events, the tray.

#include <gtest/gtest.h>

#include <webshell_testing/test_app.hpp>

namespace webshell::testing {
namespace {

// Records its hooks into a shared log.
class LoggingFacility final : public Facility {
 public:
  // The log is held by reference, so the vector must outlive the facility. `setup_result` defaults
  // to success; passing an error makes `setup` fail with exactly that error.
  LoggingFacility(std::string name, std::vector<std::string>& log, Result<void> setup_result = {})
      : name_(std::move(name)), log_(log), setup_result_(std::move(setup_result)) {}

  std::string_view name() const override { return name_; }
  // Each facility registers "<name>|ping". Two facilities sharing a name therefore register the
  // same command, which the duplicate-command case relies on.
  void register_commands(CommandRegistry& registry) override {
    log_.push_back(name_ + ".register");
    registry.add(name_ + "|ping", [](App&, const CallContext&, nlohmann::json, Reply reply) { reply.resolve("pong"); });
  }
  // The script holds only the facility's name, so a window spec shows which facility's script
  // landed where and in what order.
  std::vector<std::string> page_scripts() const override { return {"/* " + name_ + " */"}; }
  // Logging the window count tells the cases when setup ran: 0 while building, 1 for a facility
  // added after the main window exists.
  Result<void> setup(App& app) override {
    log_.push_back(name_ + ".setup windows=" + std::to_string(app.windows().size()));
    return setup_result_;
  }
  void on_exit(App&) override { log_.push_back(name_ + ".exit"); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  Result<void> setup_result_;
};

// Reduces the recorded events to their kinds, so expectations compare only the sequence.
std::vector<RunEvent::Kind> kinds_of(const std::vector<RunEvent>& events) {
  std::vector<RunEvent::Kind> kinds;
  for (const auto& e : events) kinds.push_back(e.kind());
  return kinds;
}

// An application with one facility, "geometry", whose hooks go into `log`.
TestApp app_with_logged_facility(std::vector<std::string>& log) {
  AppBuilder builder;
  builder.add_facility(std::make_unique<LoggingFacility>("geometry", log));
  return build_test_app(std::move(builder));
}

// The log shows each facility registering and then setting up before the next one starts, all
// before any window exists. The hook runs only at start, when "main" is there.
TEST(AppLifecycle, FacilitiesAreSetUpInOrderBeforeTheWindowsAndTheHook) {
  std::vector<std::string> log;
  AppBuilder builder;
  builder.add_facility(std::make_unique<LoggingFacility>("first", log))
      .add_facility(std::make_unique<LoggingFacility>("second", log))
      .set_setup_hook([&](App& app) -> Result<void> {
        log.push_back("hook windows=" + std::to_string(app.windows().size()));
        return {};
      });
  TestApp test = build_test_app(std::move(builder), {"main"});
  EXPECT_EQ(log, (std::vector<std::string>{"first.register", "first.setup windows=0", "second.register",
                                           "second.setup windows=0"}));
  std::vector<RunEvent> events;
  test.start([&](App&, RunEvent& event) { events.push_back(event); });
  EXPECT_EQ(log.back(), "hook windows=1");
  // Starting reports exactly one event so far.
  EXPECT_EQ(kinds_of(events), (std::vector<RunEvent::Kind>{RunEvent::Kind::Ready}));

  // Page scripts follow the bridge object, in registration order.
  const auto& scripts = test.window("main").spec.page_scripts;
  // Index 0 is the bridge object and is not checked here; the two facility scripts follow at 1 and
  // 2.
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[1], "/* first */");
  EXPECT_EQ(scripts[2], "/* second */");
}

// Building stops at the first failing setup and returns its error unchanged. The log ends at
// "first.setup", so the second facility was not even registered.
TEST(AppLifecycle, AFailingSetUpFailsTheBuild) {
  std::vector<std::string> log;
  AppBuilder builder;
  builder.add_facility(std::make_unique<LoggingFacility>("first", log, make_error("socket in use")))
      .add_facility(std::make_unique<LoggingFacility>("second", log));
  auto built = builder.build(test_context({"main"}), std::make_unique<FakePlatform>());
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error(), "socket in use");
  EXPECT_EQ(log.back(), "first.setup windows=0");  // the second never ran
}

// Both facilities are named "same", so both add "same|ping"; the error names that command.
TEST(AppLifecycle, ACommandRegisteredTwiceFailsTheBuild) {
  std::vector<std::string> log;
  AppBuilder builder;
  builder.add_facility(std::make_unique<LoggingFacility>("same", log))
      .add_facility(std::make_unique<LoggingFacility>("same", log));
  auto built = builder.build(test_context({"main"}), std::make_unique<FakePlatform>());
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error(), "command same|ping is registered twice");
}

// The hook's error is wrapped in two prefixes on stderr and the platform exit code becomes 101.
// The handler never hears Ready.
TEST(AppLifecycle, AFailingSetUpHookEndsTheProcessWith101) {
  AppBuilder builder;
  builder.set_setup_hook([](App&) -> Result<void> { return make_error("no tray"); });
  TestApp test = build_test_app(std::move(builder));
  std::vector<RunEvent> events;
  ::testing::internal::CaptureStderr();
  test.start([&](App&, RunEvent& event) { events.push_back(event); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Failed to setup app: error encountered during setup hook: no tray\n");
  EXPECT_EQ(test.platform->exit_code, 101);
  EXPECT_TRUE(events.empty());
}

// The handler refuses every ExitRequested through `prevent_exit`, so the app must keep running
// after each request.
TEST(AppLifecycle, ARefusedExitRequestKeepsEverythingRunning) {
  std::vector<std::string> log;
  AppBuilder builder;
  builder.add_facility(std::make_unique<LoggingFacility>("geometry", log));
  TestApp test = build_test_app(std::move(builder), {"main"});
  std::vector<RunEvent> events;
  test.start([&](App&, RunEvent& event) {
    events.push_back(event);
    if (event.kind() == RunEvent::Kind::ExitRequested) event.prevent_exit();
  });
  // These cover an absent code, zero and a non-zero code; each must reach the event unchanged.
  for (std::optional<int> code : {std::optional<int>{}, std::optional<int>{0}, std::optional<int>{3}}) {
    test.app->request_exit(code);
    EXPECT_EQ(events.back().kind(), RunEvent::Kind::ExitRequested);
    EXPECT_EQ(events.back().code(), code);
  }
  // Closing the last window asks too, without a code.
  ASSERT_TRUE(test.window("main").user_close());
  EXPECT_EQ(events.back().kind(), RunEvent::Kind::ExitRequested);
  EXPECT_FALSE(events.back().code().has_value());
  EXPECT_EQ(log.back(), "geometry.setup windows=0");  // no exit handling ran
}

// The hook asks to exit during setup, so the loop sees ExitRequested and then Exit, without any
// Ready. The code passed to the request becomes the run's result.
TEST(AppLifecycle, AnAcceptedExitRequestEndsTheLoopThroughTheExitEvent) {
  std::vector<std::string> log;
  AppBuilder builder;
  builder.add_facility(std::make_unique<LoggingFacility>("a", log))
      .add_facility(std::make_unique<LoggingFacility>("b", log))
      .set_setup_hook([](App& app) -> Result<void> {
        app.request_exit(kRestartExitCode);
        return {};
      });
  TestApp test = build_test_app(std::move(builder));
  std::vector<RunEvent> events;
  // Unlike `start`, `run` returns only when the loop ends, giving the exit code.
  int code = test.app->run([&](App&, RunEvent& event) { events.push_back(event); });
  EXPECT_EQ(code, kRestartExitCode);
  EXPECT_EQ(kinds_of(events), (std::vector<RunEvent::Kind>{RunEvent::Kind::ExitRequested, RunEvent::Kind::Exit}));
  // Exit hooks run in facility registration order: "a" before "b".
  EXPECT_EQ((std::vector<std::string>(log.end() - 2, log.end())), (std::vector<std::string>{"a.exit", "b.exit"}));
}

// The system ending the session bypasses the handler's refusal: Exit comes without ExitRequested,
// and exit hooks run once however often it happens.
TEST(AppLifecycle, TheSystemsEndRunsExitHandlingOnceAndAppExitRunsNone) {
  std::vector<std::string> log;
  TestApp test = app_with_logged_facility(log);
  std::vector<RunEvent> events;
  test.start([&](App&, RunEvent& event) {
    events.push_back(event);
    if (event.kind() == RunEvent::Kind::ExitRequested) event.prevent_exit();
  });

  test.platform->system_exit();
  // A second system end must not repeat the exit handling.
  test.platform->system_exit();
  EXPECT_EQ(log.back(), "geometry.exit");
  EXPECT_EQ(std::count(log.begin(), log.end(), "geometry.exit"), 1);
  // The exit event cannot be refused and asks nobody.
  EXPECT_EQ(kinds_of(events), (std::vector<RunEvent::Kind>{RunEvent::Kind::Ready, RunEvent::Kind::Exit}));

  // After the system end, `exit` only sets the platform's exit code: no hook runs again and no
  // event is added.
  test.app->exit(0);
  EXPECT_EQ(test.platform->exit_code, 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "geometry.exit"), 1);
  EXPECT_EQ(events.size(), 2u);
}

// The web engine writes local storage behind: the application, when released, has it written
// back, after the exit handling, which still sees every window.
TEST(AppLifecycle, ReleasingTheAppWritesBackWebStorageAfterExitHandling) {
  std::vector<std::string> log;
  TestApp test = app_with_logged_facility(log);
  // The step record is read through this copy, taken before the run, both before and after the
  // application is released.
  auto steps = test.platform->ending_steps;
  test.start([&](App&, RunEvent& event) {
    // The system end is triggered from inside the Ready handler, during `start`.
    if (event.kind() == RunEvent::Kind::Ready) test.platform->system_exit();
  });
  EXPECT_EQ(log.back(), "geometry.exit");
  // Exit handling has run, but the write-back must wait until the application object is released.
  EXPECT_TRUE(steps->empty()) << "written back while the application still runs";
  // Releasing the application is what triggers the single write-back step.
  test.app.reset();
  EXPECT_EQ(*steps, (std::vector<std::string>{"write back web storage"}));
}

// A window the platform closes on the way out (as it does to write back) asks for no exit of its
// own: the run-event handler hears nothing and no exit handling runs.
TEST(AppLifecycle, WindowsClosedAfterAppExitStartNoExit) {
  std::vector<std::string> log;
  TestApp test = app_with_logged_facility(log);
  std::vector<RunEvent> events;
  test.start([&](App&, RunEvent& event) { events.push_back(event); });
  // `exit` is called first, so the window close below happens while the app is already ending.
  test.app->exit(0);
  ASSERT_TRUE(test.platform->window("main")->user_close());
  // Draining runs whatever the close queued, so an exit request it might have started would show
  // up in the events.
  test.platform->drain();
  EXPECT_EQ(kinds_of(events), (std::vector<RunEvent::Kind>{RunEvent::Kind::Ready}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "geometry.exit"), 0);
  // The code given to `exit` stays; the close does not replace it.
  EXPECT_EQ(test.platform->exit_code, 0);
}

// A facility added at runtime is set up at once, and at that point it sees the one window.
TEST(AppLifecycle, AFacilityAddedWhileRunningIsReachableAtOnce) {
  TestApp test = started_app({"main"});
  std::vector<std::string> log;
  ASSERT_TRUE(test.app->add_facility(std::make_unique<LoggingFacility>("global_shortcut", log)).ok());
  EXPECT_EQ(log.back(), "global_shortcut.setup windows=1");
  // Its page script goes to the pages loaded from now on.
  EXPECT_EQ(test.window("main").added_scripts, (std::vector<std::string>{"/* global_shortcut */"}));
  // Its name is not in the table, so the check still refuses it: the table decides, not the registry.
  auto answer = test.window("main").invoke("global_shortcut|ping");
  // Answers arrive only through the platform's loop, so it is drained before reading.
  test.platform->drain();
  EXPECT_EQ(answer->value().error, "Command global_shortcut|ping not allowed by ACL");
}

// Two handlers on "main" both receive each event in registration order. The move on
// "quick-capture" adds nothing, because no handler is attached there.
TEST(AppLifecycle, WindowEventsReachEveryHandlerOfThatWindow) {
  TestApp test = started_app({"main", "quick-capture"});
  std::vector<std::string> seen;
  auto record = [&](std::string who) {
    // `who` is captured by value because the returned handler outlives the `record` call; `seen`
    // is shared by reference.
    return [&seen, who](Window& window, WindowEvent& event) {
      seen.push_back(who + ":" + window.label() + ":" + std::to_string(static_cast<int>(event.kind())));
    };
  };
  ASSERT_TRUE(test.app->get_window("main")->on_event(record("shell")).ok());
  ASSERT_TRUE(test.app->get_window("main")->on_event(record("geometry")).ok());
  auto& main = *test.window("main").observer;
  main.on_resized({10, 20});
  main.on_moved({1, 2});
  test.window("quick-capture").observer->on_moved({5, 5});
  // Kinds appear as their integer values: the resize as 1, the move as 2.
  EXPECT_EQ(seen, (std::vector<std::string>{"shell:main:1", "geometry:main:1", "shell:main:2", "geometry:main:2"}));
}

// The thrown `what()` text is printed with a fixed prefix, and the next handler still runs.
TEST(AppLifecycle, AThrowingHandlerIsReportedAndTheOthersStillRun) {
  TestApp test = started_app({"main"});
  std::vector<std::string> seen;
  ASSERT_TRUE(test.app->get_window("main")->on_event([](Window&, WindowEvent&) { throw std::runtime_error("boom"); }).ok());
  ASSERT_TRUE(test.app->get_window("main")->on_event([&](Window&, WindowEvent&) { seen.push_back("second"); }).ok());
  ::testing::internal::CaptureStderr();
  test.window("main").observer->on_moved({1, 1});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "webshell: a window-event handler failed: boom\n");
  EXPECT_EQ(seen, std::vector<std::string>{"second"});

  struct Throwing final : Facility {
    std::string_view name() const override { return "autostart"; }
    // A facility whose setup throws while being added at runtime.
    Result<void> setup(App&) override { throw std::runtime_error("no home folder"); }
  };
  auto added = test.app->add_facility(std::make_unique<Throwing>());
  ASSERT_FALSE(added.ok());
  // The exception becomes the error result of `add_facility` instead of propagating.
  EXPECT_EQ(added.error(), "no home folder");
}

TEST(AppLifecycle, EveryCreatedWindowIsAnnouncedBeforeTheCallerSeesIt) {
  AppBuilder builder;
  std::vector<std::string> created;
  struct Watcher final : Facility {
    explicit Watcher(std::vector<std::string>& out) : out(out) {}
    std::string_view name() const override { return "window_state"; }
    // The created-window callback is registered during setup, before any window exists, so it also
    // catches "main".
    Result<void> setup(App& app) override {
      app.on_window_created([this](Window& window) { out.push_back(window.label()); });
      return {};
    }
    std::vector<std::string>& out;
  };
  builder.add_facility(std::make_unique<Watcher>(created));
  TestApp test = build_test_app(std::move(builder), {"main"});
  test.start();
  auto made = test.app->create_window(window_settings("pinned-note-1", "/pinned-note/1"));
  ASSERT_TRUE(made.ok());
  // "main" is announced at start and "pinned-note-1" during `create_window`, in creation order.
  EXPECT_EQ(created, (std::vector<std::string>{"main", "pinned-note-1"}));
}

TEST(AppLifecycle, AHandleToADestroyedWindowFailsInsteadOfActing) {
  TestApp test = started_app({"main", "quick-capture"});
  // The handle is a copy; it must notice that the window is gone rather than act on it.
  Window handle = *test.app->get_window("quick-capture");
  ASSERT_TRUE(test.window("quick-capture").user_close());
  // The window is destroyed only after the drain, so `exists` is checked afterwards.
  test.platform->drain();
  EXPECT_FALSE(handle.exists());
  EXPECT_EQ(handle.show().error(), "window not found: quick-capture");
  EXPECT_EQ(handle.is_visible().error(), "window not found: quick-capture");
}

// A 2 × 2 icon needs 2 × 2 × 4 = 16 RGBA bytes, so these 16 bytes pass the size check.
// `TraySettings{}` has no pixels and fails it.
TraySettings tray_settings(std::vector<TrayMenuItem> items) {
  TraySettings settings;
  settings.icon = {2, 2, std::vector<uint8_t>(16, 255)};
  settings.menu = TrayMenu{std::move(items)};
  return settings;
}

TEST(AppLifecycle, TrayEventsReachTheirHandlers) {
  TestApp test = started_app({"main"});
  std::vector<std::string> seen;
  auto settings = tray_settings({{"quit", "Quit", true}});
  // The menu callback gets the app, so the handler reads the app name from its config.
  settings.on_menu_item = [&](App& app, const std::string& id) { seen.push_back("menu " + id + " " + app.config().appName); };
  settings.on_icon_event = [&](TrayIcon& icon, const TrayIconEvent& event) {
    seen.push_back("icon " + icon.id() + (event.state == TrayIconEvent::ButtonState::Up ? " up" : " down"));
    EXPECT_TRUE(icon.app().get_window("main"));
  };
  // The first tray created without an id gets "tray-1", as the expected log shows.
  auto tray = test.app->create_tray_icon(std::move(settings));
  ASSERT_TRUE(tray.ok()) << tray.error();

  // The fake's native tray exposes its observer, standing in for clicks the platform would report.
  auto& native = *test.platform->trays.at(0);
  native.observer->on_icon_event({TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Down});
  native.observer->on_icon_event({TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Up});
  native.observer->on_menu_item("quit");
  // Icon events keep their down/up order, and the menu item follows with its id.
  EXPECT_EQ(seen, (std::vector<std::string>{"icon tray-1 down", "icon tray-1 up", "menu quit Jotspark"}));
}

// Four bad settings cover an empty id, an empty text, a duplicate id and a wrong pixel count. None
// may reach the platform.
TEST(AppLifecycle, BadTraySettingsAreRefusedBeforeAnythingIsShown) {
  TestApp test = started_app({"main"});
  struct Case {
    TraySettings settings;
    std::string error;
  } cases[] = {
      {tray_settings({{"", "Quit", true}}), "a tray menu item needs an id"},
      {tray_settings({{"quit", "", true}}), "tray menu item `quit` needs a text"},
      {tray_settings({{"quit", "Quit", true}, {"quit", "Again", true}}), "tray menu item id `quit` is used twice"},
      {TraySettings{}, "the tray icon needs width × height × 4 bytes of RGBA pixels"},
  };
  for (auto& c : cases) {
    // Each case's settings are moved in once; the case is not used again.
    auto tray = test.app->create_tray_icon(std::move(c.settings));
    ASSERT_FALSE(tray.ok());
    EXPECT_EQ(tray.error(), c.error);
  }
  // No failed attempt left a native tray behind.
  EXPECT_TRUE(test.platform->trays.empty());

  auto named = tray_settings({});
  named.id = "main";
  // `named` is passed as an lvalue, so the second call gets the same settings with id "main" and
  // hits the duplicate-id check.
  ASSERT_TRUE(test.app->create_tray_icon(named).ok());
  EXPECT_EQ(test.app->create_tray_icon(named).error(), "a tray icon with id `main` already exists");
}

}  // namespace
}  // namespace webshell::testing
