// The facility on the fake platform, against a real server on the loopback interface.
#include "http.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <webshell_testing/test_app.hpp>

#include "loopback_server.hpp"

namespace http {
namespace {

using nlohmann::json;
using testing::answer;
using testing::LoopbackServer;
using testing::ReceivedRequest;
using webshell::testing::PageAnswer;
using webshell::testing::TestApp;

// Routes of the test server: "/hold" never answers, "/redirect" sends elsewhere, the rest echo.
std::optional<std::string> routes(const ReceivedRequest& request) {
  // A null answer makes the server hold the connection without replying. The cancel and timeout
  // tests rely on this.
  if (request.target == "/hold") return std::nullopt;
  // If the redirect were followed, it would go to port 9, where the unreachable case below expects
  // nobody listens. A 302 status therefore shows it was not followed.
  if (request.target == "/redirect") return answer(302, "Found", "", "Location: http://127.0.0.1:9/elsewhere\r\n");
  if (request.target == "/missing") return answer(404, "Not Found", "{\"object\":\"error\"}");
  // The echoed method and target show which request line arrived, and X-Empty checks that an empty
  // header value comes back as "".
  return answer(200, "OK", "echo " + request.method + " " + request.target, "X-Test: yes\r\nX-Empty:\r\n");
}

// The facility with the server's origin as the proxy's, in the windows "main" and "quick-capture".
struct HttpOnFakePlatform {
  // `proxy_origin`: the server's when empty.
  explicit HttpOnFakePlatform(Limits limits = {}, const std::string& proxy_origin = "")
      : server(routes), test(build(limits, proxy_origin.empty() ? server.origin() : proxy_origin)) {
    // The loopback server is reached directly, whatever proxy the machine's environment names.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
      ::unsetenv(name);
    }
    // Proxy variables are cleared before the app starts. The constructor's initialiser list has
    // already built the server and the app, in member order.
    test.start();
  }

  // Registers the facility with the given limits and opens both windows. The authorisation table
  // built from the proxy origin is what decides which window and which URLs may fetch.
  static TestApp build(Limits limits, const std::string& proxy_origin) {
    webshell::AppBuilder builder;
    builder.add_facility(std::make_unique<HttpFacility>(limits));
    auto context = webshell::testing::test_context({"main", "quick-capture"});
    context.authorisation = app_context::build_authorisation_table(proxy_origin);
    return webshell::testing::build_app_with_context(std::move(builder), std::move(context));
  }

  // Calls and waits for the answer, which comes from another thread (a bound on a hang only).
  PageAnswer call(const std::string& command, json args, const std::string& window = "main") {
    // invoke returns a shared optional that is filled when the answer is delivered. Delivery needs
    // drain to run the platform's queued work, so the loop drains, then sleeps 5 ms, until there
    // is an answer or 30 s have passed.
    auto answer = test.window(window).invoke("http|" + command, std::move(args));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (test.platform->drain(); !answer->has_value() && std::chrono::steady_clock::now() < deadline;
         test.platform->drain()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A hang becomes the failed answer "<no answer>" instead of blocking the test.
    return answer->value_or(PageAnswer{false, nullptr, "<no answer>"});
  }

  // Starts a call without waiting for it.
  std::shared_ptr<std::optional<PageAnswer>> start(const std::string& command, json args) {
    // A single drain dispatches the call. The answer can then be awaited later with wait.
    auto answer = test.window("main").invoke("http|" + command, std::move(args));
    test.platform->drain();
    return answer;
  }

  PageAnswer wait(const std::shared_ptr<std::optional<PageAnswer>>& answer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (test.platform->drain(); !answer->has_value() && std::chrono::steady_clock::now() < deadline;
         test.platform->drain()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return answer->value_or(PageAnswer{false, nullptr, "<no answer>"});
  }

  // "fetch" only registers the request and answers with its id. Nothing is sent until
  // "fetch_send".
  json prepare(json config, const std::string& window = "main") {
    const PageAnswer answer = call("fetch", {{"clientConfig", std::move(config)}}, window);
    EXPECT_TRUE(answer.ok) << answer.error;
    return answer.value;
  }

  LoopbackServer server;
  TestApp test;
};

// Bodies come back as a JSON array of byte numbers, and this joins them into text.
std::string text_of(const json& bytes) {
  std::string text;
  for (const auto& byte : bytes) text += static_cast<char>(byte.get<int>());
  return text;
}

TEST(Fetch, SendsTheRequestAndAnswersItsHeadAndBody) {
  HttpOnFakePlatform http;
  const json rid = http.prepare({{"url", http.server.origin() + "/v1/pages?x=1"},
                                 {"headers", json::array({json::array({"Notion-Version", "2022-06-28"}),
                                                          json::array({"Authorization", "Bearer t"})})}});
  // Request ids are unsigned numbers. The error messages below embed them with dump().
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_TRUE(http.server.received().empty()) << "fetch only prepares";

  const PageAnswer head = http.call("fetch_send", {{"rid", rid}});
  ASSERT_TRUE(head.ok) << head.error;
  EXPECT_EQ(head.value["status"], 200);
  EXPECT_EQ(head.value["statusText"], "OK");
  EXPECT_EQ(head.value["url"], http.server.origin() + "/v1/pages?x=1");
  EXPECT_EQ(head.value["rid"], rid);
  const json headers = head.value["headers"];
  // Headers come back as [name, value] arrays in arrival order.
  EXPECT_NE(std::find(headers.begin(), headers.end(), json{"X-Test", "yes"}), headers.end()) << headers;
  EXPECT_NE(std::find(headers.begin(), headers.end(), json{"X-Empty", ""}), headers.end()) << headers;

  const PageAnswer body = http.call("fetch_read_body", {{"rid", rid}});
  ASSERT_TRUE(body.ok) << body.error;
  EXPECT_EQ(text_of(body.value), "echo GET /v1/pages?x=1");
  // A body can be read only once. The second read gets the same error as an unknown id.
  EXPECT_EQ(http.call("fetch_read_body", {{"rid", rid}}).error, "no request with id " + rid.dump()) << "read once";

  const auto received = http.server.received();
  ASSERT_EQ(received.size(), 1u);
  // The server lower-cases header names, and these lookups rely on that.
  EXPECT_EQ(received[0].headers.at("notion-version"), "2022-06-28");
  EXPECT_EQ(received[0].headers.at("authorization"), "Bearer t");
}

TEST(Fetch, SendsTheBodyAsGivenWithNoHeadersOfItsOwn) {
  HttpOnFakePlatform http;
  struct Case {
    json data;
    std::string body;
    std::optional<std::string> content_type;
  };
  // The first case is text with the page's own Content-Type. The second is raw bytes, including
  // NUL and 255, with none, which checks that no Content-Type or Expect of curl's own is added.
  for (const auto& c : std::vector<Case>{
           {"{\"parent\":{}}", "{\"parent\":{}}", "application/json"},
           {json::array({0, 1, 255, 10}), std::string("\0\1\xff\n", 4), std::nullopt},
       }) {
    json config = {{"method", "PATCH"}, {"url", http.server.origin() + "/v1/blocks"}, {"data", c.data}};
    if (c.content_type) config["headers"] = {{"Content-Type", *c.content_type}};
    const json rid = http.prepare(config);
    ASSERT_TRUE(http.call("fetch_send", {{"rid", rid}}).ok);
    // received() returns a copy, and back() is the request just sent.
    const auto last = http.server.received().back();
    EXPECT_EQ(last.method, "PATCH");
    EXPECT_EQ(last.body, c.body);
    EXPECT_EQ(last.headers.count("content-type") ? last.headers.at("content-type") : std::string("<none>"),
              c.content_type.value_or("<none>"));
    EXPECT_EQ(last.headers.count("expect"), 0u);
  }
}

TEST(Fetch, OnlyTheMainWindowReachesOnlyTheProxy) {
  HttpOnFakePlatform http;
  LoopbackServer other(routes);
  struct Case {
    std::string window, url;
  };
  // All four are refused when prepared: another loopback port, https on the proxy's port, a file
  // URL, and the proxy URL from the wrong window.
  for (const auto& c : std::vector<Case>{
           {"main", other.origin() + "/v1/pages"},
           {"main", "https://127.0.0.1:" + std::to_string(http.server.port()) + "/v1/pages"},
           {"main", "file:///etc/passwd"},
           {"quick-capture", http.server.origin() + "/v1/pages"},
       }) {
    const PageAnswer answer = http.call("fetch", {{"clientConfig", {{"url", c.url}}}}, c.window);
    EXPECT_FALSE(answer.ok) << c.window << " " << c.url;
    EXPECT_EQ(answer.error, "url not allowed on the configured scope: " + c.url);
  }
  // A refused fetch reaches neither server.
  EXPECT_TRUE(other.received().empty());
  EXPECT_TRUE(http.server.received().empty());
}

TEST(Fetch, RequestIdsBelongToTheirPageAndEachStepComesOnce) {
  HttpOnFakePlatform http;
  const json rid = http.prepare({{"url", http.server.origin() + "/a"}});
  // Reading a body before sending is refused. Another window cannot see main's id, an unknown id
  // is refused, and so is an id given as a string.
  EXPECT_EQ(http.call("fetch_read_body", {{"rid", rid}}).error, "request " + rid.dump() + " was not sent");
  EXPECT_EQ(http.call("fetch_send", {{"rid", rid}}, "quick-capture").error, "no request with id " + rid.dump());
  EXPECT_EQ(http.call("fetch_send", {{"rid", 999}}).error, "no request with id 999");
  EXPECT_EQ(http.call("fetch_send", {{"rid", "1"}}).error, "invalid args: `rid` must be a request id");
  ASSERT_TRUE(http.call("fetch_send", {{"rid", rid}}).ok);
  // A second send is refused, yet the first one's body can still be read.
  EXPECT_EQ(http.call("fetch_send", {{"rid", rid}}).error, "request " + rid.dump() + " was sent already");
  EXPECT_TRUE(http.call("fetch_read_body", {{"rid", rid}}).ok);
}

TEST(Fetch, AnswersOfAnyStatusComeBackAndRedirectsAreNotFollowed) {
  HttpOnFakePlatform http;
  // Non-2xx answers still succeed and carry their status.
  for (const auto& [target, status] : std::vector<std::pair<std::string, int>>{{"/missing", 404}, {"/redirect", 302}}) {
    const json rid = http.prepare({{"url", http.server.origin() + target}});
    const PageAnswer head = http.call("fetch_send", {{"rid", rid}});
    ASSERT_TRUE(head.ok) << head.error;
    EXPECT_EQ(head.value["status"], status);
  }
  EXPECT_EQ(http.server.received().size(), 2u) << "the redirect's target was not asked";
}

TEST(Fetch, ASendUnderWayCanBeCancelledAndOthersGoOnMeanwhile) {
  HttpOnFakePlatform http;
  const json held = http.prepare({{"url", http.server.origin() + "/hold"}});
  // The held send runs on its own thread. The body read started next stays pending with it.
  auto held_head = http.start("fetch_send", {{"rid", held}});
  auto held_body = http.start("fetch_read_body", {{"rid", held}});

  // The held request runs on its own thread: another one is answered meanwhile.
  const json quick = http.prepare({{"url", http.server.origin() + "/quick"}});
  EXPECT_TRUE(http.call("fetch_send", {{"rid", quick}}).ok);
  // The quick request was answered while the held one is still waiting.
  EXPECT_FALSE(held_head->has_value());

  EXPECT_TRUE(http.call("fetch_cancel", {{"rid", held}}).ok);
  // Cancelling fails both the pending send and the pending body read with the same text.
  EXPECT_EQ(http.wait(held_head).error, "Request canceled");
  EXPECT_EQ(http.wait(held_body).error, "Request canceled");

  // A request cancelled before it was sent is gone.
  const json unsent = http.prepare({{"url", http.server.origin() + "/a"}});
  EXPECT_TRUE(http.call("fetch_cancel", {{"rid", unsent}}).ok);
  // Cancelling an unsent request removes its id entirely.
  EXPECT_EQ(http.call("fetch_send", {{"rid", unsent}}).error, "no request with id " + unsent.dump());
}

TEST(Fetch, AServerThatDoesNotAnswerOrListenFailsTheSend) {
  // Connect and transfer limits are both 300 ms. Because /hold never answers, the whole-transfer
  // limit is what fires, and curl's message says "timed out".
  HttpOnFakePlatform http(Limits{std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
  const json held = http.prepare({{"url", http.server.origin() + "/hold"}});
  const PageAnswer timed_out = http.call("fetch_send", {{"rid", held}});
  EXPECT_FALSE(timed_out.ok);
  EXPECT_NE(timed_out.error.find("timed out"), std::string::npos) << timed_out.error;

  // Nobody listens on the proxy's origin.
  HttpOnFakePlatform unreachable({}, "http://127.0.0.1:9");
  // The URL is on the configured proxy origin, so it passes the check and fails only when
  // connecting.
  const json rid = unreachable.prepare({{"url", "http://127.0.0.1:9/v1/pages"}});
  const PageAnswer refused = unreachable.call("fetch_send", {{"rid", rid}});
  EXPECT_FALSE(refused.ok);
  // "onnect" matches curl's wording whether it begins with "Connect" or "connect".
  EXPECT_NE(refused.error.find("onnect"), std::string::npos) << refused.error;
}

}  // namespace
}  // namespace http
