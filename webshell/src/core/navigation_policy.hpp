#pragma once
// Where a web view may go: only to the program's own pages. A foreign link the user follows, or
// one that asks for a new window, may instead be handed to the system's default application.

#include <webshell/platform.hpp>

namespace webshell::detail {

struct NavigationVerdict {
  bool load = false;             // the view starts the load
  bool open_externally = false;  // the address goes to the external-link handler instead
  bool operator==(const NavigationVerdict&) const = default;
};

NavigationVerdict judge_navigation(const NavigationRequest& request);

}  // namespace webshell::detail
