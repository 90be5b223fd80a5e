#include "core/navigation_policy.hpp"

#include <app_context/authorisation.hpp>

#include "core/window_options.hpp"

namespace webshell::detail {

NavigationVerdict judge_navigation(const NavigationRequest& request) {
  using Kind = NavigationRequest::Kind;
  // A new window is never made by the view itself; windows come from the window commands.
  if (request.kind != Kind::NewWindow) {
    // An empty frame takes the origin of the page that made it.
    if (is_app_page(request.uri) || request.uri == "about:blank" || request.uri == "about:srcdoc") {
      return {true, false};
    }
  }
  if (request.kind == Kind::Load) return {};
  return {false, !is_app_page(request.uri) && app_context::is_openable_url(request.uri)};
}

}  // namespace webshell::detail
