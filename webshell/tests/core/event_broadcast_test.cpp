// Pages subscribe to events by name; broadcasts reach every subscription in every page, window
// events only the subscriptions bound to that window and the any-window ones.

#include <gtest/gtest.h>

#include <webshell_testing/test_app.hpp>

namespace webshell::testing {
namespace {

// Target for a subscription that hears its event from any window. bound_to(label) yields one tied
// to a single window.
const nlohmann::json kAny = {{"kind", "Any"}};
nlohmann::json bound_to(const std::string& label) { return {{"kind", "WebviewWindow"}, {"label", label}}; }

struct EventTest : ::testing::Test {
  // Three windows are started, each with its own page and its own `delivered` list.
  TestApp test = started_app({"main", "quick-capture", "pinned-note-7"});

  PageAnswer call(const std::string& label, const std::string& cmd, nlohmann::json args) {
    auto answer = test.window(label).invoke(cmd, std::move(args));
    test.platform->drain();
    EXPECT_TRUE(answer->has_value());
    return answer->value_or(PageAnswer{});
  }
  // Asserts inside a void helper, so a failed listen stops only this helper and the test
  // continues.
  void listen(const std::string& label, const std::string& event, int handler, const nlohmann::json& target = kAny) {
    auto answer = call(label, "event|listen", {{"event", event}, {"target", target}, {"handler", handler}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, handler);  // the listener id is the page's handler number
  }
  std::vector<nlohmann::json>& delivered(const std::string& label) { return test.window(label).delivered; }
};

TEST_F(EventTest, EmitReachesEverySubscriptionIncludingTheSendersOwn) {
  listen("main", "NoteUpdated", 1);
  listen("quick-capture", "NoteUpdated", 4);
  // Bound to main, yet it still receives the emit below: event|emit broadcasts regardless of
  // binding.
  listen("pinned-note-7", "NoteUpdated", 2, bound_to("main"));
  listen("pinned-note-7", "NoteDeleted", 3);

  nlohmann::json payload = {{"id", 7}, {"content", nlohmann::json::object()}};
  ASSERT_TRUE(call("quick-capture", "event|emit", {{"event", "NoteUpdated"}, {"payload", payload}}).ok);

  // Each delivery carries the event name, the listening page's own handler number as "id", and the
  // payload.
  EXPECT_EQ(delivered("main"), (std::vector<nlohmann::json>{{{"event", "NoteUpdated"}, {"id", 1}, {"payload", payload}}}));
  EXPECT_EQ(delivered("quick-capture"),
            (std::vector<nlohmann::json>{{{"event", "NoteUpdated"}, {"id", 4}, {"payload", payload}}}));
  ASSERT_EQ(delivered("pinned-note-7").size(), 1u);
  EXPECT_EQ(delivered("pinned-note-7")[0]["id"], 2);
}

TEST_F(EventTest, AnEventWithoutPayloadArrivesWithNull) {
  listen("main", "LogOut", 1);
  ASSERT_TRUE(call("main", "event|emit", {{"event", "LogOut"}}).ok);
  ASSERT_EQ(delivered("main").size(), 1u);
  EXPECT_TRUE(delivered("main")[0]["payload"].is_null());
}

TEST_F(EventTest, EmitToReachesTheBoundWindowsSubscriptionsAndAnyWindowOnes) {
  listen("main", "Ping", 1, bound_to("quick-capture"));
  listen("quick-capture", "Ping", 1);
  listen("pinned-note-7", "Ping", 1, bound_to("main"));
  // Targeting quick-capture reaches main's subscription bound to it and quick-capture's any-window
  // one. It does not reach pinned-note-7's, which is bound to main.
  ASSERT_TRUE(call("main", "event|emit_to", {{"target", bound_to("quick-capture")}, {"event", "Ping"}}).ok);
  EXPECT_EQ(delivered("main").size(), 1u);
  EXPECT_EQ(delivered("quick-capture").size(), 1u);
  EXPECT_TRUE(delivered("pinned-note-7").empty());

  // A target of kind Any reaches even the subscription bound to main.
  ASSERT_TRUE(call("main", "event|emit_to", {{"target", kAny}, {"event", "Ping"}}).ok);
  EXPECT_EQ(delivered("pinned-note-7").size(), 1u);
}

TEST_F(EventTest, FocusEventsGoToThatWindowsSubscriptionsAndAnyWindowOnes) {
  listen("main", "WindowBlurred", 1, bound_to("quick-capture"));
  listen("main", "WindowFocused", 2, bound_to("quick-capture"));
  listen("pinned-note-7", "WindowFocused", 1);

  // main's subscriptions are bound to quick-capture, so main's own focus reaches only
  // pinned-note-7's any-window one.
  test.window("main").observer->on_focus_changed(true);
  EXPECT_TRUE(delivered("main").empty());
  ASSERT_EQ(delivered("pinned-note-7").size(), 1u);

  // Focus then blur of quick-capture gives main two deliveries in order: WindowFocused with id 2,
  // then WindowBlurred with id 1. pinned-note-7 gets its second focus event.
  test.window("quick-capture").observer->on_focus_changed(true);
  test.window("quick-capture").observer->on_focus_changed(false);
  ASSERT_EQ(delivered("main").size(), 2u);
  EXPECT_EQ(delivered("main")[0], nlohmann::json({{"event", "WindowFocused"}, {"id", 2}, {"payload", nullptr}}));
  EXPECT_EQ(delivered("main")[1]["event"], "WindowBlurred");
  EXPECT_EQ(delivered("pinned-note-7").size(), 2u);
}

TEST_F(EventTest, TheShellsOwnEventsUseTheSameBroadcast) {
  listen("main", "DeepLinkOpened", 5, bound_to("quick-capture"));
  // Called natively on the app rather than by a page. A subscription bound to another window still
  // receives it, since it goes out as a broadcast.
  test.app->emit("DeepLinkOpened", nlohmann::json::array({"jotspark://notion.login-callback#a=1"}));
  ASSERT_EQ(delivered("main").size(), 1u);
  EXPECT_EQ(delivered("main")[0]["payload"][0], "jotspark://notion.login-callback#a=1");
}

TEST_F(EventTest, UnlistenEndsOnlyTheCallersSubscription) {
  listen("main", "Ping", 1);
  listen("quick-capture", "Ping", 1);
  // quick-capture cannot cancel main's listener 1: ids are per page.
  ASSERT_TRUE(call("quick-capture", "event|unlisten", {{"event", "Ping"}, {"eventId", 1}}).ok);
  // Only main's listener 1 is left, so only main receives it.
  call("main", "event|emit", {{"event", "Ping"}});
  EXPECT_EQ(delivered("main").size(), 1u);
  EXPECT_TRUE(delivered("quick-capture").empty());
}

TEST_F(EventTest, ANewDocumentOrADestroyedWindowLosesItsSubscriptions) {
  listen("main", "Ping", 1);
  listen("quick-capture", "Ping", 1);
  listen("pinned-note-7", "Ping", 1);
  // Navigation drops main's subscriptions, and user_close drops pinned-note-7's. quick-capture is
  // the only control that still receives.
  test.window("main").navigate("app://localhost/login");
  ASSERT_TRUE(test.window("pinned-note-7").user_close());
  test.app->emit("Ping", nullptr);
  EXPECT_TRUE(delivered("main").empty());
  EXPECT_EQ(delivered("quick-capture").size(), 1u);
  EXPECT_TRUE(delivered("pinned-note-7").empty());
}

TEST_F(EventTest, MalformedRequestsAreRefused) {
  struct Case {
    std::string cmd;
    nlohmann::json args;
  } cases[] = {
      {"event|listen", {{"event", "Ping"}, {"target", kAny}}},                                // no handler
      {"event|listen", {{"event", "Ping"}, {"target", kAny}, {"handler", "1"}}},              // not a number
      {"event|listen", {{"event", "Ping"}, {"handler", 1}}},                                  // no target
      {"event|listen", {{"event", "Ping"}, {"target", {{"kind", "Elsewhere"}}}, {"handler", 1}}},
      {"event|listen", {{"event", "Ping"}, {"target", {{"kind", "WebviewWindow"}}}, {"handler", 1}}},
      {"event|listen", {{"event", ""}, {"target", kAny}, {"handler", 1}}},
      {"event|emit", {{"payload", 1}}},
      {"event|unlisten", {{"event", "Ping"}}},
  };
  // The refused cases include an unknown target kind, a WebviewWindow target without label, an
  // empty event name, emit without event, and unlisten without eventId. Each error starts with
  // "invalid args".
  for (const auto& c : cases) {
    auto answer = call("main", c.cmd, c.args);
    EXPECT_FALSE(answer.ok) << c.cmd << " " << c.args;
    EXPECT_TRUE(answer.error.starts_with("invalid args")) << answer.error;
  }
}

}  // namespace
}  // namespace webshell::testing
