#pragma once
// The page side of the bridge, injected at document start into every page.

#include <string>
#include <string_view>

namespace webshell::detail {

// Defines window.__JOTSPARK_BRIDGE__ for a page of the given window (see README.md).
std::string bridge_page_script(std::string_view window_label, std::string_view webview_label);

}  // namespace webshell::detail
