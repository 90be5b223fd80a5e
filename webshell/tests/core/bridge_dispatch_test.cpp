// Every bridge call passes one check before any facility runs; answers always reach the page
// exactly once, as data.

#include <thread>

#include <gtest/gtest.h>

#include <webshell_testing/test_app.hpp>

namespace webshell::testing {
namespace {

// A facility whose handlers the tests choose, under names the table grants to every window.
class ProbeFacility final : public Facility {
 public:
  // Handlers go in under exactly the names given. This lets a case place a handler behind a name
  // the table grants, such as "process|exit", or behind one it does not.
  explicit ProbeFacility(std::map<std::string, CommandHandler> handlers) : handlers_(std::move(handlers)) {}
  std::string_view name() const override { return "probe"; }
  void register_commands(CommandRegistry& registry) override {
    for (auto& [name, handler] : handlers_) registry.add(name, handler);
  }

 private:
  std::map<std::string, CommandHandler> handlers_;
};

// The app is started before it is returned, so its windows exist and calls can be made at once.
// Without a list, only "main" is created.
TestApp app_with(std::map<std::string, CommandHandler> handlers, std::vector<std::string> labels = {"main"}) {
  AppBuilder builder;
  builder.add_facility(std::make_unique<ProbeFacility>(std::move(handlers)));
  TestApp test = build_test_app(std::move(builder), labels);
  test.start();
  return test;
}

// `invoke` returns a holder that is filled only when the platform loop is drained. A missing
// answer fails the expectation and yields a placeholder error, so the case can go on.
PageAnswer call(TestApp& test, const std::string& label, const std::string& cmd,
                nlohmann::json args = nlohmann::json::object()) {
  auto answer = test.window(label).invoke(cmd, std::move(args));
  test.platform->drain();
  EXPECT_TRUE(answer->has_value()) << cmd << " got no answer";
  return answer->value_or(PageAnswer{false, nullptr, "<no answer>"});
}

TEST(BridgeDispatch, EachCallerGetsWhatTheTableGrantsIt) {
  int facility_runs = 0;
  auto counted = [&](App&, const CallContext&, nlohmann::json, Reply reply) {
    ++facility_runs;
    reply.resolve("ran");
  };
  // The labels are used exactly as written, including the trailing dash of "pinned-note-".
  TestApp test = app_with({{"process|exit", counted}}, {"main", "quick-capture", "pinned-note-", "stranger"});

  struct Case {
    std::string caller, cmd;
    bool ok;
    std::string error;
  } cases[] = {
      {"main", "window|minimize", true, ""},
      {"quick-capture", "window|minimize", false, "Command window|minimize not allowed by ACL"},
      {"pinned-note-", "window|minimize", false, "Command window|minimize not allowed by ACL"},
      {"pinned-note-", "window|hide", true, ""},
      {"stranger", "event|listen", false, "Command event|listen not allowed by ACL"},
      {"stranger", "process|exit", false, "Command process|exit not allowed by ACL"},
      {"quick-capture", "process|exit", true, ""},
      // Granted, but no facility offers it.
      {"main", "window|center", false, "Command center not found"},
      // Not in the table at all.
      {"main", "probe|anything", false, "Command probe|anything not allowed by ACL"},
      // Names no facility: never checked.
      {"stranger", "get_settings", false, "Command get_settings not found"},
  };
  // Every call carries the same argument object.
  for (const auto& c : cases) {
    nlohmann::json args = {{"label", "main"}};
    auto answer = call(test, c.caller, c.cmd, args);
    EXPECT_EQ(answer.ok, c.ok) << c.caller << " " << c.cmd << ": " << answer.error;
    if (!c.ok) {
      EXPECT_EQ(answer.error, c.error) << c.caller << " " << c.cmd;
    }
  }
  // Only quick-capture's "process|exit" passes the check and has a handler, so the probe ran once.
  EXPECT_EQ(facility_runs, 1);
}

TEST(BridgeDispatch, APageThatNavigatedAwayGetsOnlyRefusals) {
  int facility_runs = 0;
  TestApp test = app_with({{"process|exit", [&](App&, const CallContext&, nlohmann::json, Reply reply) {
                             ++facility_runs;
                             reply.resolve(nullptr);
                           }}});
  // A loopback server, a data URI and a host that merely begins with "localhost" are all refused
  // alike.
  for (const char* uri : {"http://127.0.0.1:1420/", "data:text/html,x", "app://localhost.evil.example/"}) {
    test.window("main").navigate(uri);
    for (const char* cmd : {"process|exit", "window|get_all_windows", "event|listen"}) {
      auto answer = call(test, "main", cmd);
      EXPECT_FALSE(answer.ok) << uri << " " << cmd;
      EXPECT_EQ(answer.error, std::string("Command ") + cmd + " not allowed by ACL");
    }
  }
  EXPECT_EQ(facility_runs, 0);
  test.window("main").navigate("app://localhost/");
  EXPECT_TRUE(call(test, "main", "process|exit").ok);
}

// The handler copies the context and arguments it receives, so the call's caller, page and grants
// can be checked after it returns.
TEST(BridgeDispatch, HandlersGetTheCallerAndTheKeptGrants) {
  CallContext seen;
  nlohmann::json seen_args;
  TestApp test = app_with({{"http|fetch", [&](App&, const CallContext& context, nlohmann::json args, Reply reply) {
                             seen = context;
                             seen_args = args;
                             reply.resolve(nullptr);
                           }}},
                          {"main", "quick-capture"});
  test.window("main").navigate("app://localhost/settings");
  call(test, "main", "http|fetch", {{"url", "x"}});
  EXPECT_EQ(seen.window_label, "main");
  EXPECT_EQ(seen.webview_label, "main");
  EXPECT_EQ(seen.page_uri, "app://localhost/settings");
  EXPECT_EQ(seen_args, nlohmann::json({{"url", "x"}}));
  // The all-windows grant, then main-window's scoped and unscoped ones.
  ASSERT_EQ(seen.grants.size(), 3u);
  EXPECT_TRUE(seen.grants[1]->scopeId.has_value());

  call(test, "quick-capture", "http|fetch");
  EXPECT_EQ(seen.window_label, "quick-capture");
  EXPECT_EQ(seen.grants.size(), 1u);
}

// Each handler misuses the reply differently: it drops it, throws, answers three times, or keeps
// it for later. Each call must still get exactly one answer.
TEST(BridgeDispatch, EveryCallIsAnsweredExactlyOnce) {
  std::optional<Reply> kept;
  TestApp test = app_with({
      {"clipboard|read_text", [](App&, const CallContext&, nlohmann::json, Reply) { /* drops the reply */ }},
      {"clipboard|read_html", [](App&, const CallContext&, nlohmann::json, Reply) -> void {
         throw std::runtime_error("clipboard unavailable");
       }},
      {"clipboard|read_rtf", [](App&, const CallContext&, nlohmann::json, Reply reply) {
         reply.resolve("first");
         reply.reject("second");
         reply.resolve("third");
       }},
      {"clipboard|has_text", [&](App&, const CallContext&, nlohmann::json, Reply reply) { kept = reply; }},
  });

  auto dropped = call(test, "main", "clipboard|read_text");
  EXPECT_FALSE(dropped.ok);
  // When the last copy of a reply is destroyed unanswered, it rejects the call with this message.
  EXPECT_EQ(dropped.error, "command clipboard|read_text ended without an answer");

  auto thrown = call(test, "main", "clipboard|read_html");
  EXPECT_EQ(thrown.error, "clipboard unavailable");

  auto repeated = call(test, "main", "clipboard|read_rtf");
  EXPECT_TRUE(repeated.ok);
  // Only the first answer counts; the later reject and resolve are ignored.
  EXPECT_EQ(repeated.value, "first");

  // A kept reply answers later; dropping the last copy unanswered would reject.
  auto pending = test.window("main").invoke("clipboard|has_text");
  test.platform->drain();
  // The kept copy holds the call open, so nothing arrives yet.
  EXPECT_FALSE(pending->has_value());
  kept->resolve(true);
  kept.reset();
  test.platform->drain();
  ASSERT_TRUE(pending->has_value());
  EXPECT_TRUE(pending->value().ok);
}

TEST(BridgeDispatch, AnswersFromOtherThreadsArriveOnTheMainLoop) {
  std::thread worker;
  TestApp test = app_with({{"clipboard|read_text", [&](App&, const CallContext&, nlohmann::json, Reply reply) {
                             // The worker gets its own copy of the reply; resolving there only
                             // queues the answer.
                             worker = std::thread([reply] { reply.resolve("from a worker"); });
                           }}});
  auto answer = test.window("main").invoke("clipboard|read_text");
  // Joining ensures the resolve has already happened before checking that the answer still waits
  // for the loop.
  worker.join();
  EXPECT_FALSE(answer->has_value());  // not before the main loop runs
  test.platform->drain();
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(answer->value().value, "from a worker");
}

TEST(BridgeDispatch, ALateAnswerToADestroyedViewIsDropped) {
  std::optional<Reply> kept;
  TestApp test = app_with({{"clipboard|read_text", [&](App&, const CallContext&, nlohmann::json, Reply reply) {
                             kept = reply;
                           }}},
                          {"main", "quick-capture"});
  // The call stays open in the kept reply while its view is closed.
  auto answer = test.window("quick-capture").invoke("clipboard|read_text");
  ASSERT_TRUE(test.window("quick-capture").user_close());
  test.platform->drain();
  kept->resolve("too late");
  kept.reset();
  test.platform->drain();
  // The answer arrives after the view is gone, so it is never delivered.
  EXPECT_FALSE(answer->has_value());
}

TEST(BridgeDispatch, MalformedMessagesAndTextThatIsNotUtf8StillGetAnswers) {
  TestApp test = app_with({{"clipboard|read_text", [](App&, const CallContext&, nlohmann::json, Reply reply) {
                             reply.resolve(std::string("caf\xC3", 4));
                           }}});
  // The message has no command, yet it is still answered, with a rejection.
  auto malformed = test.window("main").post({{"args", {}}});
  test.platform->drain();
  ASSERT_TRUE(malformed->has_value());
  EXPECT_FALSE(malformed->value().ok);

  auto replaced = call(test, "main", "clipboard|read_text");
  EXPECT_TRUE(replaced.ok);
  // The lone byte 0xC3 is not valid UTF-8 and comes back as U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(replaced.value, "caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace webshell::testing
