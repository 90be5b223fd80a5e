// Channels: a handler sends messages back to the page that made its call, from any thread, until
// that page goes.

#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <webshell/channel.hpp>
#include <webshell_testing/test_app.hpp>

namespace webshell::testing {
namespace {

// "updater|download" (granted to every window) keeps the channel passed as `onEvent`.
class SubscribingFacility final : public Facility {
 public:
  // Keeps a reference to the fixture's `kept`, so the fixture must outlive this facility; each
  // successful call overwrites what the last one stored.
  explicit SubscribingFacility(std::optional<Channel>& kept) : kept_(kept) {}
  std::string_view name() const override { return "updater"; }
  void register_commands(CommandRegistry& registry) override {
    // When the argument is no channel, the handler rejects with from_arg's own error text and
    // leaves `kept_` untouched. On success it stores the channel and resolves with its id, which
    // is the number the page chose.
    registry.add("updater|download", [this](App&, const CallContext& call, nlohmann::json args, Reply reply) {
      auto channel = Channel::from_arg(call, args, "onEvent");
      if (!channel) return reply.reject(channel.error());
      kept_ = channel.value();
      reply.resolve(channel->id());
    });
  }

 private:
  std::optional<Channel>& kept_;
};

// Builds the arguments a page sends for a channel: under "onEvent", an object whose only key is
// the marker key holding the id. channel_arg(3) yields a channel numbered 3.
nlohmann::json channel_arg(nlohmann::json id) { return {{"onEvent", {{"__JOTSPARK_CHANNEL__", std::move(id)}}}}; }

struct ChannelTest : ::testing::Test {
  // Declared before `test`, so it already exists when the lambda below hands it to the facility.
  std::optional<Channel> kept;
  // The immediately invoked lambda adds the facility before the app is built with windows "main"
  // and "quick-capture", and starts it before any test body runs.
  TestApp test = [this] {
    AppBuilder builder;
    builder.add_facility(std::make_unique<SubscribingFacility>(kept));
    TestApp built = build_test_app(std::move(builder), {"main", "quick-capture"});
    built.start();
    return built;
  }();

  // The answer reaches the page only once the platform queue is drained. When no answer came, a
  // default PageAnswer is returned and the EXPECT above records the failure.
  PageAnswer subscribe(const std::string& label, nlohmann::json args) {
    auto answer = test.window(label).invoke("updater|download", std::move(args));
    test.platform->drain();
    EXPECT_TRUE(answer->has_value());
    return answer->value_or(PageAnswer{});
  }
  std::vector<nlohmann::json>& received(const std::string& label) { return test.window(label).channel_messages; }
};

TEST_F(ChannelTest, MessagesReachTheCallingPageInOrderFromAnyThread) {
  ASSERT_TRUE(subscribe("quick-capture", channel_arg(3)).ok);
  ASSERT_TRUE(kept && kept->is_open());
  EXPECT_EQ(kept->id(), 3);

  // Sent on the loop's thread (a key press), a message leaves at once.
  kept->send({{"event", "Started"}, {"data", {{"contentLength", 10}}}});
  ASSERT_EQ(received("quick-capture").size(), 1u);
  EXPECT_EQ(received("quick-capture")[0],
            nlohmann::json({{"channel", 3}, {"message", {{"event", "Started"}, {"data", {{"contentLength", 10}}}}}}));

  // The lambda captures a copy of the Channel, and the worker thread sends through that copy.
  std::thread worker([channel = *kept] {
    for (int chunk = 1; chunk <= 3; ++chunk) channel.send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
  });
  worker.join();
  // A message sent from another thread waits in the loop's queue until drain(), so only the first
  // message has arrived.
  EXPECT_EQ(received("quick-capture").size(), 1u) << "another thread's messages are delivered on the main loop";
  // One sent on the loop's thread while those wait does not overtake them.
  kept->send({{"event", "Finished"}});
  EXPECT_EQ(received("quick-capture").size(), 1u);
  test.platform->drain();

  // 1 Started + 3 Progress + 1 Finished = 5. Indices 1 to 3 hold chunks 1 to 3, and index 4 holds
  // Finished.
  ASSERT_EQ(received("quick-capture").size(), 5u);
  for (int chunk = 1; chunk <= 3; ++chunk) {
    EXPECT_EQ(received("quick-capture")[chunk]["message"]["data"]["chunkLength"], chunk);
  }
  EXPECT_EQ(received("quick-capture")[4]["message"]["event"], "Finished");
  // With nothing waiting, the loop's thread sends at once again.
  kept->send({{"event", "Again"}});
  EXPECT_EQ(received("quick-capture").size(), 6u);
  EXPECT_TRUE(received("main").empty());
}

TEST_F(ChannelTest, ANewDocumentEndsTheChannelsOfThePageBefore) {
  ASSERT_TRUE(subscribe("main", channel_arg(1)).ok);
  Channel old_page = *kept;
  // The message is queued from another thread before the navigation and is still undelivered when
  // the page is replaced. It must be dropped with the old document's channels.
  std::thread([&old_page] { old_page.send("queued before the page went"); }).join();
  test.window("main").navigate("app://localhost/settings");
  old_page.send("after");
  test.platform->drain();
  EXPECT_FALSE(old_page.is_open());
  // The streamed front() is only evaluated when the vector is non-empty, that is, when the check
  // fails.
  EXPECT_TRUE(received("main").empty()) << received("main").front();

  // The new document's own channel (it may reuse the number) works.
  ASSERT_TRUE(subscribe("main", channel_arg(1)).ok);
  kept->send("to the new page");
  test.platform->drain();
  EXPECT_EQ(received("main"), (std::vector<nlohmann::json>{{{"channel", 1}, {"message", "to the new page"}}}));
}

TEST_F(ChannelTest, ADestroyedViewEndsItsChannels) {
  ASSERT_TRUE(subscribe("quick-capture", channel_arg(2)).ok);
  ASSERT_TRUE(test.window("quick-capture").user_close());
  // user_close ends the channel at once, with no drain needed.
  EXPECT_FALSE(kept->is_open());
  kept->send("nobody there");
  test.platform->drain();
  EXPECT_TRUE(received("quick-capture").empty());
}

TEST_F(ChannelTest, SendingAfterTheApplicationEndedDoesNothing) {
  ASSERT_TRUE(subscribe("main", channel_arg(1)).ok);
  // Resetting the app ends it while the Channel copy lives on. Sending must then do nothing, and
  // is_open turns false.
  test.app.reset();
  kept->send("late");
  EXPECT_FALSE(kept->is_open());
}

TEST_F(ChannelTest, AnArgumentThatIsNoChannelIsRefused) {
  const nlohmann::json bad[] = {
      nlohmann::json::object(),                                                 // missing
      {{"onEvent", 4}},                                                         // a bare number
      {{"onEvent", {{"channel", 4}}}},                                          // another key
      channel_arg(0),                                                           // not positive
      channel_arg(-2),
      channel_arg(1.5),
      channel_arg("7"),
      {{"onEvent", {{"__JOTSPARK_CHANNEL__", 1}, {"extra", true}}}},            // more than the id
  };
  for (const auto& args : bad) {
    auto answer = subscribe("main", args);
    EXPECT_FALSE(answer.ok) << args;
    EXPECT_EQ(answer.error, "invalid args: `onEvent` must be a channel") << args;
  }
  // None of the refused arguments reached `kept_`.
  EXPECT_FALSE(kept);
}

TEST(ChannelFromArg, ACallThatNoPageMadeHasNoChannel) {
  // Built by hand with nullptr as its last member, this call has no page behind it, so from_arg
  // refuses even a well-formed channel argument.
  CallContext call{"main", "main", "app://localhost", {}, nullptr};
  auto channel = Channel::from_arg(call, channel_arg(1), "onEvent");
  ASSERT_FALSE(channel);
  EXPECT_EQ(channel.error(), "a channel needs a call from a page");
}

}  // namespace
}  // namespace webshell::testing
