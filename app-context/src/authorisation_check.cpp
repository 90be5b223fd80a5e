/*
 * Decides whether a bridge call may run and which scope it carries. check_call filters an
 * operation's grants by execution context and label patterns. collect_scope gathers the scope
 * values of the grants it kept, plus the facility's global scope. check_http_url then tests a
 * request URL against that scope.
 */
#include <algorithm>

#include "app_context/authorisation.hpp"

namespace app_context {
namespace {

bool any_matches(const std::vector<WildcardPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const auto& p) { return p.matches(label); });
}

bool runs_in(const ExecutionContext& context, const CallOrigin& origin) {
  if (std::holds_alternative<LocalExecution>(context)) return origin.local;
  // Only remote grants read page_url, which defaults to empty; local grants ignore it.
  return std::get<RemoteExecution>(context).url.matches(origin.page_url);
}

std::string refusal(std::string_view bridge_name) {
  return "Command " + std::string(bridge_name) + " not allowed by ACL";
}

void merge(OperationScope& into, const OperationScope& from) {
  into.allowed.insert(into.allowed.end(), from.allowed.begin(), from.allowed.end());
  into.denied.insert(into.denied.end(), from.denied.begin(), from.denied.end());
}

// A scope value of the HTTP facility is a map {"url": <URL pattern>}; any
// other value, or a pattern that does not parse, fits no URL.
bool url_fits(const nlohmann::json& value, std::string_view url) {
  if (!value.is_object()) return false;
  const auto pattern = value.find("url");
  if (pattern == value.end() || !pattern->is_string()) return false;
  const auto parsed = UrlPattern::parse(pattern->get_ref<const std::string&>());
  return parsed.ok() && parsed.value().matches(url);
}

}  // namespace

std::variant<std::vector<const OperationGrant*>, std::string> check_call(const AuthorisationTable& table,
                                                                        std::string_view bridge_name,
                                                                        const CallOrigin& origin) {
  // A deny entry for the name wins over any allow entry, whatever the origin.
  if (table.deniedOperations.contains(bridge_name)) return refusal(bridge_name);
  const auto entry = table.allowedOperations.find(bridge_name);
  if (entry == table.allowedOperations.end()) return refusal(bridge_name);

  std::vector<const OperationGrant*> kept;
  for (const OperationGrant& grant : entry->second) {
    if (!runs_in(grant.executionContext, origin)) continue;
    // A grant fits when the webview label matches one of its webview patterns or the window label
    // matches one of its window patterns. Every fitting grant is kept, not just the first, so
    // collect_scope sees all their scopes.
    if (any_matches(grant.webviewPatterns, origin.webview_label) || any_matches(grant.windowPatterns, origin.window_label))
      kept.push_back(&grant);
  }
  // An operation that exists but has no grant fitting this origin gets the same text as a denied
  // or unknown one.
  if (kept.empty()) return refusal(bridge_name);
  return kept;
}

std::string command_not_found_text(std::string_view bridge_name) {
  const auto bar = bridge_name.find('|');
  // "http|fetch" gives "Command fetch not found"; a name without "|" is used whole.
  const auto operation = bar == std::string_view::npos ? bridge_name : bridge_name.substr(bar + 1);
  return "Command " + std::string(operation) + " not found";
}

OperationScope collect_scope(const AuthorisationTable& table, std::string_view facility,
                             std::span<const OperationGrant* const> grants) {
  OperationScope scope;
  for (const OperationGrant* grant : grants) {
    if (!grant->scopeId) continue;
    // A scopeId with no entry in operationScopes adds nothing.
    if (const auto found = table.operationScopes.find(*grant->scopeId); found != table.operationScopes.end())
      merge(scope, found->second);
  }
  if (const auto global = table.globalScopes.find(facility); global != table.globalScopes.end())
    merge(scope, global->second);
  return scope;
}

std::optional<std::string> check_http_url(const OperationScope& scope, std::string_view url) {
  const auto fits = [&](const nlohmann::json& value) { return url_fits(value, url); };
  if (std::any_of(scope.denied.begin(), scope.denied.end(), fits) ||
      std::none_of(scope.allowed.begin(), scope.allowed.end(), fits))
    return "url not allowed on the configured scope: " + std::string(url);
  return std::nullopt;
}

}  // namespace app_context
