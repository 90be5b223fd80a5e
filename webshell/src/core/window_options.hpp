#pragma once
// Window options as pages send them (the option keys of the configuration record, camelCase)
// and the page address a window loads.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <app_context/app_context.hpp>
#include <webshell/result.hpp>

namespace webshell::detail {

// Starts from the defaults of WindowSettings and applies every known key of `options`; unknown
// keys are ignored, a known key with a value of the wrong type is an error.
Result<app_context::WindowSettings> parse_window_options(const nlohmann::json& options);

// "index.html" (or nothing) opens the bare app-page origin; any other page path is joined to the
// origin. An address already under the origin is kept. Nothing else leaves the origin: a page
// cannot open a window onto another site.
std::string page_address(std::string_view url);

// True when `uri` lies under the app-page origin (and not under a host that merely starts alike).
bool is_app_page(std::string_view uri);

}  // namespace webshell::detail
