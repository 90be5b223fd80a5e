#pragma once
// The page side of the bridge, injected at document start into every page.

#include <string>
#include <string_view>

namespace webshell::detail {

// Defines window.__JOTSPARK_BRIDGE__ for a page of the given window (see README.md);
// `see_through`: the window is drawn see-through, so what the page leaves unpainted shows what
// lies behind it.
std::string bridge_page_script(std::string_view window_label, std::string_view webview_label, bool see_through);

// The relay between that object and the native message handler; runs in the bridge's own script
// world of the top frame, where the handler is registered.
std::string bridge_relay_script();

}  // namespace webshell::detail
