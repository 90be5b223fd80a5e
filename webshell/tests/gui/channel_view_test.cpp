// Channels in real web views: messages sent from any thread reach the page's callback as data,
// and a channel ends with the document that made it.

#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <webshell/channel.hpp>

#include "gui_app.hpp"

namespace webshell::gui_test {
namespace {

TEST(ChannelInRealViews, MessagesFromAWorkerReachTheCallbackUntilThePageGoes) {
  GuiApp gui({declared_window("main", "index.html", "Channel")}, R"JS(
    const seen = [];
    let arrived;
    const last = new Promise((resolve) => { arrived = resolve; });
    const onEvent = bridge.channel((message) => {
      seen.push(message);
      if (message === 'last') arrived();
    });
    if (location.pathname !== '/second') {
      await report({ page: 'first', onEvent });
      await last;
      await report({ page: 'first', seen });
      location.href = '/second';
    } else {
      await report({ page: 'second', onEvent });
      await last;
      await report({ page: 'second', seen });
    }
  )JS");
  const nlohmann::json tricky = {{"text", "</script>\"'\\ \u2028 é"}, {"n", {1, nullptr}}};
  std::optional<Channel> first;
  std::thread worker;
  std::map<std::string, nlohmann::json> seen;
  gui.on_report = [&](App&, const Report& report, Reply reply) {
    reply.resolve(nullptr);
    const std::string page = report.data["page"];
    if (report.data.contains("seen")) {
      seen[page] = report.data["seen"];
      if (page == "second") gui.finish();
      return;
    }
    auto channel = Channel::from_arg(report.call, report.data, "onEvent");
    ASSERT_TRUE(channel) << channel.error();
    if (page == "first") {
      first = channel.value();
      worker = std::thread([channel = channel.value(), tricky] {
        channel.send({{"event", "Started"}});
        channel.send(tricky);
        channel.send("last");
      });
      return;
    }
    // The second document reuses channel number 1: a message through the first page's channel
    // would reach this page's callback before "last".
    EXPECT_FALSE(first->is_open());
    first->send("through the old page's channel");
    channel->send("last");
  };
  ASSERT_TRUE(gui.run());
  worker.join();
  EXPECT_EQ(seen["first"], nlohmann::json::array({{{"event", "Started"}}, tricky, "last"}));
  EXPECT_EQ(seen["second"], nlohmann::json::array({"last"}));
}

}  // namespace
}  // namespace webshell::gui_test
