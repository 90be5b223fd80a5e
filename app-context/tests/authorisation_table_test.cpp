#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app_context/authorisation.hpp"

namespace app_context {
namespace {

constexpr std::string_view kProxy = "http://127.0.0.1:54321";

const AuthorisationTable& table() {
  static const AuthorisationTable built = build_authorisation_table(kProxy);
  return built;
}

std::vector<std::string> texts(const std::vector<WildcardPattern>& patterns) {
  std::vector<std::string> out;
  for (const auto& p : patterns) out.push_back(p.text());
  return out;
}

bool is_all_windows(const OperationGrant& g) {
  return texts(g.windowPatterns) == std::vector<std::string>{"main", "pinned-note-*", "quick-capture"};
}
bool is_main_window(const OperationGrant& g) { return texts(g.windowPatterns) == std::vector<std::string>{"main"}; }

// Written out here rather than read from the table: the operations only the main window may call.
const std::set<std::string, std::less<>> kMainOnly = {
    "window|center",
    "window|create",
    "window|maximize",
    "window|minimize",
    "window|unmaximize",
    "window|unminimize",
    "window|request_user_attention",
    "window|set_always_on_top",
    "window|set_closable",
    "window|set_content_protected",
    "window|set_cursor_grab",
    "window|set_cursor_icon",
    "window|set_cursor_position",
    "window|set_cursor_visible",
    "window|set_decorations",
    "window|set_fullscreen",
    "window|set_icon",
    "window|set_ignore_cursor_events",
    "window|set_max_size",
    "window|set_maximizable",
    "window|set_min_size",
    "window|set_minimizable",
    "window|set_position",
    "window|set_resizable",
    "window|set_skip_taskbar",
    "window|set_title",
    "webview|print",
    "global_shortcut|register_all",
    "global_shortcut|unregister_all",
};

TEST(AuthorisationTable, HoldsEveryOperationAndGrant) {
  std::size_t grants = 0, all_windows = 0, main_window = 0;
  std::set<std::string, std::less<>> main_only;
  for (const auto& [name, list] : table().allowedOperations) {
    grants += list.size();
    all_windows += std::count_if(list.begin(), list.end(), is_all_windows);
    main_window += std::count_if(list.begin(), list.end(), is_main_window);
    if (std::none_of(list.begin(), list.end(), is_all_windows)) main_only.insert(name);
  }
  EXPECT_EQ(table().allowedOperations.size(), 188u);
  EXPECT_EQ(grants, 289u);
  EXPECT_EQ(all_windows, 159u);
  EXPECT_EQ(main_window, 130u);
  EXPECT_EQ(kMainOnly.size(), 29u);
  EXPECT_EQ(main_only, kMainOnly);
  EXPECT_TRUE(table().deniedOperations.empty());
  EXPECT_TRUE(table().globalScopes.empty());
}

TEST(AuthorisationTable, GrantsAreLocalWithAllWindowsFirst) {
  for (const auto& [name, list] : table().allowedOperations) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(name.find('|'), name.rfind('|'));
    EXPECT_NE(name.find('|'), std::string::npos);
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_TRUE(is_all_windows(list[i]) || is_main_window(list[i]));
      EXPECT_TRUE(list[i].webviewPatterns.empty());
      EXPECT_TRUE(std::holds_alternative<LocalExecution>(list[i].executionContext));
      if (i > 0) {
        EXPECT_FALSE(is_all_windows(list[i])) << "an all-windows grant after another grant";
      }
    }
  }
}

TEST(AuthorisationTable, OnlyTheMainWindowsRequestGrantsCarryTheProxyScope) {
  const std::pair<std::string_view, std::uint64_t> scoped[] = {
      {"http|fetch", 1}, {"http|fetch_cancel", 2}, {"http|fetch_read_body", 3}, {"http|fetch_send", 4}};
  const OperationScope proxy_only{{nlohmann::json{{"url", "http://127.0.0.1:54321/*"}}}, {}};

  std::size_t with_scope = 0;
  for (const auto& [name, list] : table().allowedOperations)
    with_scope += std::count_if(list.begin(), list.end(), [](const auto& g) { return g.scopeId.has_value(); });
  EXPECT_EQ(with_scope, 4u);

  ASSERT_EQ(table().operationScopes.size(), 4u);
  for (const auto& [name, id] : scoped) {
    SCOPED_TRACE(name);
    const auto& list = table().allowedOperations.find(name)->second;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(is_all_windows(list[0]) && !list[0].scopeId);
    EXPECT_TRUE(is_main_window(list[1]) && list[1].scopeId == id);
    EXPECT_TRUE(is_main_window(list[2]) && !list[2].scopeId);
    const auto& scope = table().operationScopes.at(id);
    EXPECT_EQ(scope.allowed, proxy_only.allowed);
    EXPECT_TRUE(scope.denied.empty());
  }
  const auto& opener = table().allowedOperations.find("opener|open_url")->second;
  ASSERT_EQ(opener.size(), 3u);
  EXPECT_TRUE(std::none_of(opener.begin(), opener.end(), [](const auto& g) { return g.scopeId.has_value(); }));
}

TEST(AuthorisationTable, ScopeFollowsTheProxyOriginSetting) {
  const auto other = build_authorisation_table("https://proxy.example");
  EXPECT_EQ(other.operationScopes.at(1).allowed.at(0), (nlohmann::json{{"url", "https://proxy.example/*"}}));
}

TEST(AuthorisationTable, ProxyOriginThatDoesNotParseStopsTheBuild) {
  try {
    build_authorisation_table("127.0.0.1:54321");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string_view(e.what()).rfind("called `Result::unwrap()` on an `Err` value", 0), 0u) << e.what();
  }
}

TEST(AuthorisationTable, EveryFacilityHasAManifestNamingAllowAndDenyPerOperation) {
  const std::set<std::string> facilities = {
      "core",       "app",          "event",        "image",       "menu",          "path",
      "resources",  "tray",         "webview",      "window",      "autostart",     "clipboard",
      "clipboard_manager", "deep_link", "global_shortcut", "http", "notification", "process",
      "opener",     "updater",      "window_state",
  };
  std::set<std::string> present;
  for (const auto& [name, manifest] : table().facilityManifests) present.insert(name);
  EXPECT_EQ(present, facilities);

  std::set<std::string> described;
  for (const auto& [facility, manifest] : table().facilityManifests)
    for (const auto& p : manifest.permissions) {
      EXPECT_EQ(p.identifier, (p.allows ? "allow-" : "deny-") + p.operation);
      described.insert(facility + "|" + p.identifier);
    }
  std::set<std::string> expected;
  for (const auto& [name, list] : table().allowedOperations) {
    const auto bar = name.find('|');
    expected.insert(name.substr(0, bar) + "|allow-" + name.substr(bar + 1));
    expected.insert(name.substr(0, bar) + "|deny-" + name.substr(bar + 1));
  }
  EXPECT_EQ(described, expected);
}

// Every bridge name of the table against each kind of window label.
TEST(AuthorisationTable, GrantsEachLabelItsOperations) {
  enum class Rights { All, AllButMainOnly, None };
  const std::pair<std::string_view, Rights> labels[] = {
      {"main", Rights::All},
      {"quick-capture", Rights::AllButMainOnly},
      {"pinned-note-", Rights::AllButMainOnly},
      {"pinned-note-5", Rights::AllButMainOnly},
      {"Main", Rights::None},
      {"quick-capture2", Rights::None},
      {"settings", Rights::None},
  };
  for (const auto& [label, rights] : labels) {
    for (const auto& [name, list] : table().allowedOperations) {
      const bool expect_allowed =
          rights == Rights::All || (rights == Rights::AllButMainOnly && !kMainOnly.contains(name));
      const auto result = check_call(table(), name, {label, label, true});
      if (expect_allowed) {
        EXPECT_TRUE(std::holds_alternative<std::vector<const OperationGrant*>>(result)) << label << " " << name;
      } else {
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << label << " " << name;
        EXPECT_EQ(std::get<std::string>(result), "Command " + name + " not allowed by ACL") << label;
      }
    }
  }
}

// What the pages really call, by the windows that call it; none of it may be refused.
TEST(AuthorisationTable, GrantsEveryCallThePagesMake) {
  const std::vector<std::string_view> main{"main"};
  const std::vector<std::string_view> main_and_capture{"main", "quick-capture"};
  const std::vector<std::string_view> capture{"quick-capture"};
  const std::vector<std::string_view> pinned{"pinned-note-abc"};
  const std::vector<std::string_view> every{"main", "quick-capture", "pinned-note-abc"};
  const std::vector<std::string_view> capture_and_pinned{"quick-capture", "pinned-note-abc"};
  const std::pair<std::string_view, const std::vector<std::string_view>*> calls[] = {
      {"window|get_all_windows", &main_and_capture},
      {"webview|create_webview_window", &main_and_capture},
      {"window|show", &main},
      {"window|set_focus", &main},
      {"window|hide", &main},
      {"window|close", &capture},
      {"window|close", &pinned},
      {"window|minimize", &main},
      {"window|unminimize", &main},
      {"window|start_dragging", &pinned},
      {"event|emit", &every},
      {"event|emit_to", &every},
      {"event|listen", &every},
      {"event|unlisten", &every},
      {"global_shortcut|is_registered", &main},
      {"global_shortcut|register", &main},
      {"global_shortcut|unregister", &main},
      {"autostart|is_enabled", &main},
      {"autostart|enable", &main},
      {"autostart|disable", &main},
      {"deep_link|get_current", &main},
      {"notification|notify", &main_and_capture},
      {"notification|is_permission_granted", &every},
      {"opener|open_url", &main},
      {"opener|open_url", &capture_and_pinned},
      {"updater|check", &main},
      {"updater|download_and_install", &main},
      {"process|restart", &main},
      {"clipboard|has_html", &main},
      {"clipboard|has_rtf", &main},
      {"clipboard|has_text", &main},
      {"clipboard|read_html", &main},
      {"clipboard|read_rtf", &main},
      {"clipboard|read_text", &main},
  };
  for (const auto& [name, windows] : calls)
    for (const auto label : *windows) {
      const auto result = check_call(table(), name, {label, label, true});
      EXPECT_TRUE(std::holds_alternative<std::vector<const OperationGrant*>>(result)) << label << " " << name;
    }
}

}  // namespace
}  // namespace app_context
