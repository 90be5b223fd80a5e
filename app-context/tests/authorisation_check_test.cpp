#include <gtest/gtest.h>

#include "app_context/authorisation.hpp"

namespace app_context {
namespace {

using Grants = std::vector<const OperationGrant*>;

std::vector<WildcardPattern> patterns(std::initializer_list<std::string_view> texts) {
  std::vector<WildcardPattern> out;
  for (const auto t : texts) out.push_back(WildcardPattern::parse(t).unwrap());
  return out;
}

OperationGrant local_grant(std::initializer_list<std::string_view> windows, std::initializer_list<std::string_view> webviews = {},
                           std::optional<std::uint64_t> scope = std::nullopt) {
  return {patterns(windows), patterns(webviews), scope, LocalExecution{}};
}

std::string refused(const std::variant<Grants, std::string>& result) {
  return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "";
}

TEST(CheckCall, PageAwayFromTheAppOriginIsRefusedEverything) {
  const auto table = build_authorisation_table("http://127.0.0.1:54321");
  for (const auto& [name, list] : table.allowedOperations)
    EXPECT_EQ(refused(check_call(table, name, {"main", "main", false, "https://evil.example/"})),
              "Command " + name + " not allowed by ACL");
}

TEST(CheckCall, FollowsDeniedAllowedAndPatternRules) {
  AuthorisationTable table;
  table.allowedOperations["demo|both"] = {local_grant({"main"}), local_grant({"main", "other"})};
  table.allowedOperations["demo|denied"] = {local_grant({"main"})};
  table.deniedOperations["demo|denied"] = {local_grant({"nobody"})};
  table.allowedOperations["demo|by_webview"] = {local_grant({"main"}, {"panel-*"})};
  table.allowedOperations["demo|remote"] = {
      {patterns({"main"}), {}, std::nullopt, RemoteExecution{UrlPattern::parse("https://docs.example/*").unwrap()}}};

  // A denied entry wins over any grant.
  EXPECT_EQ(refused(check_call(table, "demo|denied", {"main", "main", true})), "Command demo|denied not allowed by ACL");
  // Absent names are refused, not passed on.
  EXPECT_EQ(refused(check_call(table, "demo|absent", {"main", "main", true})), "Command demo|absent not allowed by ACL");

  // Only the grants that match are handed on, in table order.
  const auto& both = table.allowedOperations["demo|both"];
  EXPECT_EQ(std::get<Grants>(check_call(table, "demo|both", {"main", "main", true})), (Grants{&both[0], &both[1]}));
  EXPECT_EQ(std::get<Grants>(check_call(table, "demo|both", {"other", "other", true})), (Grants{&both[1]}));

  // Either the web view's label or the window's may match.
  EXPECT_TRUE(std::holds_alternative<Grants>(check_call(table, "demo|by_webview", {"elsewhere", "panel-2", true})));
  EXPECT_TRUE(std::holds_alternative<Grants>(check_call(table, "demo|by_webview", {"main", "elsewhere", true})));
  EXPECT_FALSE(refused(check_call(table, "demo|by_webview", {"elsewhere", "elsewhere", true})).empty());

  // A remote grant matches pages at its URL, not the app's own pages.
  EXPECT_TRUE(std::holds_alternative<Grants>(
      check_call(table, "demo|remote", {"main", "main", false, "https://docs.example/guide"})));
  EXPECT_FALSE(refused(check_call(table, "demo|remote", {"main", "main", false, "https://other.example/"})).empty());
  EXPECT_FALSE(refused(check_call(table, "demo|remote", {"main", "main", true, "app://localhost/"})).empty());
}

TEST(CheckCall, NotFoundTextNamesTheOperationWithoutItsFacility) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"window|minimize", "Command minimize not found"},
      {"greet", "Command greet not found"},
      {"a|b|c", "Command b|c not found"},
      {"tray|", "Command  not found"},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(command_not_found_text(name), text);
}

TEST(CollectScope, GathersScopedGrantsInOrderPlusTheGlobalScope) {
  AuthorisationTable table;
  table.operationScopes[7] = {{"seven"}, {"not-seven"}};
  table.operationScopes[2] = {{"two"}, {}};
  table.globalScopes["demo"] = {{"global"}, {"not-global"}};
  const auto first = local_grant({"main"}, {}, 7);
  const auto unscoped = local_grant({"main"});
  const auto second = local_grant({"main"}, {}, 2);
  const Grants grants{&first, &unscoped, &second};

  const auto scope = collect_scope(table, "demo", grants);
  EXPECT_EQ(scope.allowed, (std::vector<nlohmann::json>{"seven", "two", "global"}));
  EXPECT_EQ(scope.denied, (std::vector<nlohmann::json>{"not-seven", "not-global"}));
  EXPECT_TRUE(collect_scope(table, "other", Grants{&unscoped}).allowed.empty());
}

TEST(HttpUrlCheck, RequestsReachOnlyTheProxyAndOnlyFromTheMainWindow) {
  const auto table = build_authorisation_table("http://127.0.0.1:54321");
  const auto scope_from = [&](std::string_view label) {
    return collect_scope(table, "http", std::get<Grants>(check_call(table, "http|fetch", {label, label, true})));
  };
  const auto from_main = scope_from("main");
  const auto from_pinned = scope_from("pinned-note-5");
  const auto from_capture = scope_from("quick-capture");

  struct Case {
    std::string_view url;
    bool allowed_from_main;
  };
  const Case cases[] = {
      {"http://127.0.0.1:54321/https://api.notion.com/v1/pages", true},
      {"http://127.0.0.1:54321/", true},
      {"http://127.0.0.1:54321/any/deep/path?x=1", true},
      {"https://api.notion.com/v1/pages", false},
      {"http://127.0.0.1:54322/", false},
      {"http://127.0.0.1:54321.evil.example/", false},
      {"http://127.0.0.1:54321@evil.example/", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    const std::string refusal = "url not allowed on the configured scope: " + std::string(c.url);
    EXPECT_EQ(check_http_url(from_main, c.url), c.allowed_from_main ? std::nullopt : std::optional(refusal)) << c.url;
    EXPECT_EQ(check_http_url(from_pinned, c.url), refusal);
    EXPECT_EQ(check_http_url(from_capture, c.url), refusal);
  }
}

TEST(HttpUrlCheck, DeniedValuesWinAndOtherValuesFitNothing) {
  const std::string url = "https://proxy.example/v1/pages";
  const nlohmann::json proxy = {{"url", "https://proxy.example/*"}};
  EXPECT_EQ(check_http_url({{proxy}, {}}, url), std::nullopt);
  EXPECT_EQ(check_http_url({{proxy}, {{{"url", "https://proxy.example/v1/*"}}}}, url),
            "url not allowed on the configured scope: " + url);
  EXPECT_EQ(check_http_url({{}, {}}, url), "url not allowed on the configured scope: " + url);
  for (const nlohmann::json& odd : {nlohmann::json("https://proxy.example/*"), nlohmann::json{{"url", 5}},
                                    nlohmann::json{{"path", "https://proxy.example/*"}}, nlohmann::json{{"url", "[bad"}}})
    EXPECT_EQ(check_http_url({{odd}, {}}, url), "url not allowed on the configured scope: " + url) << odd;
}

}  // namespace
}  // namespace app_context
