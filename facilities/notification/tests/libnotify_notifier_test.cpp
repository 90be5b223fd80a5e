// libnotify against a stand-in notification server on a private session bus.

#include <future>

#include <gtest/gtest.h>

#include "mock_notification_server.hpp"
#include "notification.hpp"

namespace notification {
namespace {

using testing::MockNotificationServer;

// Bound for waits that only fail when something is broken.
constexpr auto kBound = std::chrono::seconds(20);

// Waits at most `kBound`. If no answer comes in time, it returns an error reading "<no answer>"
// instead of blocking the test.
webshell::Result<void> show_and_wait(Notifier& notifier, NotificationRequest request) {
  std::promise<webshell::Result<void>> shown;
  notifier.show(std::move(request), [&](webshell::Result<void> result) { shown.set_value(std::move(result)); });
  auto future = shown.get_future();
  if (future.wait_for(kBound) != std::future_status::ready) return webshell::make_error("<no answer>");
  return future.get();
}

// Blocks until the notifier answers, with no time bound.
bool reachable(Notifier& notifier) {
  std::promise<bool> answer;
  notifier.check_server([&](bool value) { answer.set_value(value); });
  return answer.get_future().get();
}

// Each case starts a fresh server with its own capability list. The body arrives escaped only when
// "body-markup" is advertised, and an absent body arrives as an empty string.
TEST(LibnotifyNotifier, DeliversTitleAndBodyAsTheServerExpectsThem) {
  struct Case {
    const char* name;
    std::vector<std::string> capabilities;
    std::optional<std::string> body;
    std::string received_body;
  } cases[] = {
      {"plain-text server", {"body"}, "Failed to create new Notion page. {\"a\":\"<b> & c\"}",
       "Failed to create new Notion page. {\"a\":\"<b> & c\"}"},
      // Markup-reading servers must still show the page's text as written.
      {"markup server", {"body", "body-markup"}, "1 < 2 & <b>x</b>", "1 &lt; 2 &amp; &lt;b&gt;x&lt;/b&gt;"},
      {"no body", {"body", "body-markup"}, std::nullopt, ""},
  };
  // One notifier serves every case, so it has to address each newly started server in turn.
  auto notifier = make_libnotify_notifier("Jotspark");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MockNotificationServer server(c.capabilities);
    auto shown = show_and_wait(*notifier, {"Error", c.body});
    ASSERT_TRUE(shown.ok()) << shown.error();
    auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].app_name, "Jotspark");
    EXPECT_EQ(received[0].summary, "Error");
    EXPECT_EQ(received[0].body, c.received_body);
  }
}

// Before any server exists, the error text names the D-Bus service that could not be reached.
TEST(LibnotifyNotifier, FailsWhileNoServerAnswersAndRecoversWhenOneComes) {
  auto notifier = make_libnotify_notifier("Jotspark");

  auto without = show_and_wait(*notifier, {"Success", "Sent"});
  ASSERT_FALSE(without.ok());
  EXPECT_NE(without.error().find("org.freedesktop.Notifications"), std::string::npos) << without.error();
  EXPECT_FALSE(reachable(*notifier));

  {
    // Reachability follows this server's lifetime, which ends at the closing brace.
    MockNotificationServer server;
    EXPECT_TRUE(reachable(*notifier));
    EXPECT_TRUE(show_and_wait(*notifier, {"Success", "Sent"}).ok());
    EXPECT_EQ(server.received().size(), 1u);
  }

  // After the server is destroyed, the same notifier must report it unreachable again and fail to
  // show.
  EXPECT_FALSE(reachable(*notifier)) << "the server is gone again";
  EXPECT_FALSE(show_and_wait(*notifier, {"Success", "Sent"}).ok());
}

// `hold_answers` keeps the server from replying.
TEST(LibnotifyNotifier, ASlowServerDoesNotHoldTheCaller) {
  MockNotificationServer server;
  server.hold_answers();
  auto notifier = make_libnotify_notifier("Jotspark");

  std::promise<webshell::Result<void>> shown;
  notifier->show({"Success", "Sent"}, [&](webshell::Result<void> result) { shown.set_value(std::move(result)); });
  // show() came back although the server has not answered yet.
  ASSERT_TRUE(server.wait_for(1, kBound));
  auto future = shown.get_future();
  // A zero timeout checks that the callback has not fired yet.
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  // Once the held reply is released, the callback must fire and report success.
  server.release_held();
  ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(future.get().ok());
}

}  // namespace
}  // namespace notification
