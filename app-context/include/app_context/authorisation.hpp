#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_context/app_page_origin.hpp"
#include "app_context/url_pattern.hpp"
#include "app_context/wildcard_pattern.hpp"

namespace app_context {

// A page served by the app-page scheme.
struct LocalExecution {};
// A page whose address fits the pattern.
struct RemoteExecution {
  UrlPattern url;
};
using ExecutionContext = std::variant<LocalExecution, RemoteExecution>;

// One capability group's grant of one operation.
struct OperationGrant {
  std::vector<WildcardPattern> windowPatterns;
  std::vector<WildcardPattern> webviewPatterns;
  std::optional<std::uint64_t> scopeId;
  ExecutionContext executionContext;
};

// A scope value is any JSON value; each facility reads it in its own form.
struct OperationScope {
  std::vector<nlohmann::json> allowed;
  std::vector<nlohmann::json> denied;
};

// Permission manifests are kept for reference; no check reads them.
struct FacilityPermission {
  std::string identifier;  // "allow-<operation>" or "deny-<operation>"
  std::string description;
  std::string operation;
  bool allows;
};
struct PermissionSet {
  std::string description;
  std::vector<std::string> permissions;
};
struct FacilityManifest {
  std::optional<PermissionSet> defaultSet;
  std::vector<FacilityPermission> permissions;
};

// Keyed by bridge name "<facility>|<operation>", ordered by name.
using OperationGrants = std::map<std::string, std::vector<OperationGrant>, std::less<>>;

struct AuthorisationTable {
  OperationGrants allowedOperations;
  OperationGrants deniedOperations;
  std::map<std::uint64_t, OperationScope> operationScopes;
  std::map<std::string, OperationScope, std::less<>> globalScopes;
  std::map<std::string, FacilityManifest, std::less<>> facilityManifests;
};

// The fixed table of the program. The HTTP facility may reach only
// `proxy_origin` + "/*", and only from the window "main". Throws
// std::runtime_error ("called `Result::unwrap()` on an `Err` value: ...") when
// a pattern does not parse.
AuthorisationTable build_authorisation_table(std::string_view proxy_origin);

// What the shell knows of the web view that sent a call (never what the page
// claims). `local`: the page lies under app_page_origin. `page_url` is read
// only by remote grants.
struct CallOrigin {
  std::string_view window_label, webview_label;
  bool local;
  std::string_view page_url = {};
};

// The grants that let the call through, or the refusal text
// "Command <bridge name> not allowed by ACL".
std::variant<std::vector<const OperationGrant*>, std::string> check_call(
    const AuthorisationTable& table, std::string_view bridge_name, const CallOrigin& origin);

// The answer to a bridge name that no facility offers:
// "Command <operation> not found" (the name after "|", or the whole name).
std::string command_not_found_text(std::string_view bridge_name);

// The scope values of the grants that let a call through (those with a
// scopeId, in grant order), plus the facility's global scope.
OperationScope collect_scope(const AuthorisationTable& table, std::string_view facility,
                             std::span<const OperationGrant* const> grants);

// The HTTP facility's check of a request URL against its scope, whose values
// are maps {"url": <URL pattern>}. Returns the refusal text
// "url not allowed on the configured scope: <url>", or nothing when allowed.
std::optional<std::string> check_http_url(const OperationScope& scope, std::string_view url);

// The URL-opening facility's validator:
// ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+
bool is_openable_url(std::string_view url);

}  // namespace app_context
