// The facility's commands on the fake platform, with a notifier that records what it was asked.

#include "notification.hpp"

#include <gtest/gtest.h>

#include <webshell_testing/test_app.hpp>

namespace notification {
namespace {

using webshell::testing::PageAnswer;
using webshell::testing::TestApp;

// Shared through `shared_ptr` because the factory hands the notifier to the facility, while the
// test keeps reading and setting the record.
struct NotifierRecord {
  std::string app_name;
  std::vector<NotificationRequest> shown;
  bool reachable = true;
  std::string show_error;  // non-empty: show fails with it
};

// Answers synchronously on the calling thread, so a reply is ready by the time `drain` returns.
class RecordingNotifier final : public Notifier {
 public:
  explicit RecordingNotifier(std::shared_ptr<NotifierRecord> record) : record_(std::move(record)) {}
  void show(NotificationRequest request, ShowDone done) override {
    record_->shown.push_back(std::move(request));
    if (record_->show_error.empty()) {
      done({});
    } else {
      done(webshell::make_error(record_->show_error));
    }
  }
  void check_server(ReachableDone done) override { done(record_->reachable); }

 private:
  std::shared_ptr<NotifierRecord> record_;
};

// `record` is declared before `test`, so it is initialised first and already exists when `build()`
// captures it from the constructor's initialiser.
struct Fixture {
  std::shared_ptr<NotifierRecord> record = std::make_shared<NotifierRecord>();
  TestApp test;

  Fixture() : test(build()) { test.start(); }

  TestApp build() {
    webshell::AppBuilder builder;
    // The factory runs at setup and stores the application name it receives, which lets a test
    // check the name taken from the configuration.
    builder.add_facility(std::make_unique<NotificationFacility>([record = record](const std::string& app_name) {
      record->app_name = app_name;
      return std::make_unique<RecordingNotifier>(record);
    }));
    return webshell::testing::build_test_app(std::move(builder));
  }

  // `drain` runs the platform's queued work so the reply can arrive. A missing answer becomes a
  // failed `PageAnswer` carrying "<no answer>", so later checks still have a value to read.
  PageAnswer call(const std::string& cmd, nlohmann::json args = nlohmann::json::object()) {
    auto answer = test.window("main").invoke(cmd, std::move(args));
    test.platform->drain();
    EXPECT_TRUE(answer->has_value()) << cmd << " got no answer";
    return answer->value_or(PageAnswer{false, nullptr, "<no answer>"});
  }
};

// The table covers success cases (an empty title and a null body are accepted, and extra members
// are ignored) and one case for each error message.
TEST(NotifyArgs, ReadTitleAndOptionalBody) {
  struct Case {
    const char* name;
    nlohmann::json args;
    std::optional<NotificationRequest> expected;
    std::string error;
  } cases[] = {
      {"title and body", {{"title", "Success"}, {"body", "Sent"}}, NotificationRequest{"Success", "Sent"}, ""},
      {"no body", {{"title", "Error"}}, NotificationRequest{"Error", std::nullopt}, ""},
      {"null body", {{"title", "Error"}, {"body", nullptr}}, NotificationRequest{"Error", std::nullopt}, ""},
      {"empty title", {{"title", ""}, {"body", ""}}, NotificationRequest{"", ""}, ""},
      {"other members", {{"title", "T"}, {"icon", "x.png"}, {"tag", 3}}, NotificationRequest{"T", std::nullopt}, ""},
      {"no title", {{"body", "B"}}, std::nullopt, "invalid args: `title` must be a string"},
      {"title not text", {{"title", 7}}, std::nullopt, "invalid args: `title` must be a string"},
      {"body not text", {{"title", "T"}, {"body", {{"text", "B"}}}}, std::nullopt, "invalid args: `body` must be a string"},
      {"not an object", nlohmann::json::array({"T", "B"}), std::nullopt, "invalid args: expected an object with `title`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_notify_args(c.args);
    // Success must match exactly the cases that have an expected request. Otherwise the error
    // message is printed.
    ASSERT_EQ(parsed.ok(), c.expected.has_value()) << (parsed.ok() ? "" : parsed.error());
    if (parsed) {
      EXPECT_EQ(parsed.value(), *c.expected);
    } else {
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

// The configured application name reaches the factory, and a successful notify resolves with null.
TEST(NotifyCommand, ShowsThroughTheNotifierNamedAfterTheApplication) {
  Fixture f;
  auto answer = f.call("notification|notify", {{"title", "Success"}, {"body", "The note was successfully sent to Notion!"}});

  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_EQ(f.record->app_name, "Jotspark");
  ASSERT_EQ(f.record->shown.size(), 1u);
  EXPECT_EQ(f.record->shown[0], (NotificationRequest{"Success", "The note was successfully sent to Notion!"}));
}

// The notifier's error text reaches the page unchanged as the rejection.
TEST(NotifyCommand, FailuresReachThePageAsRejections) {
  Fixture f;
  f.record->show_error = "The name org.freedesktop.Notifications was not provided by any .service files";
  auto failed = f.call("notification|notify", {{"title", "Error"}, {"body", "Failed to send note."}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, f.record->show_error);

  // A call without a title is rejected during parsing. The recorded count stays at 1, from the
  // first call only.
  auto invalid = f.call("notification|notify", {{"body", "no title"}});
  EXPECT_FALSE(invalid.ok);
  EXPECT_EQ(invalid.error, "invalid args: `title` must be a string");
  EXPECT_EQ(f.record->shown.size(), 1u) << "an invalid call must not reach the notifier";
}

// A fresh fixture for each reachability value keeps the two runs apart.
TEST(PermissionCommands, FollowWhetherAServerAnswers) {
  for (bool reachable : {true, false}) {
    SCOPED_TRACE(reachable ? "server answers" : "no server");
    Fixture f;
    f.record->reachable = reachable;
    // `is_permission_granted` answers with a boolean. The three commands below answer with the
    // text "granted" or "denied".
    EXPECT_EQ(f.call("notification|is_permission_granted").value, reachable);
    const char* state = reachable ? "granted" : "denied";
    for (const char* cmd : {"notification|request_permission", "notification|permission_state",
                            "notification|check_permissions"}) {
      auto answer = f.call(cmd);
      EXPECT_TRUE(answer.ok) << cmd << ": " << answer.error;
      EXPECT_EQ(answer.value, state) << cmd;
    }
  }
}

// Operations that were never registered are rejected with "Command <op> not found", and none of
// them reaches the notifier.
TEST(OtherOperations, AreNotOffered) {
  Fixture f;
  for (const char* op : {"register_action_types", "register_listener", "cancel", "get_pending", "remove_active",
                         "get_active", "show", "batch", "list_channels", "delete_channel", "create_channel"}) {
    auto answer = f.call(std::string("notification|") + op);
    EXPECT_FALSE(answer.ok) << op;
    EXPECT_EQ(answer.error, std::string("Command ") + op + " not found");
  }
  EXPECT_TRUE(f.record->shown.empty());
}

}  // namespace
}  // namespace notification
