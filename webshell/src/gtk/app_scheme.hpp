#pragma once
// The app-page scheme "app": every request, whatever its method, is answered by the serving
// function with its status, headers and body.

#include <functional>
#include <string_view>

#include <webkit2/webkit2.h>

#include <app_context/asset_table.hpp>

namespace webshell::gtk {

using ServePage = std::function<app_context::PageResponse(std::string_view uri)>;

// `serve` must outlive `context`.
void register_app_scheme(WebKitWebContext* context, const ServePage& serve);

}  // namespace webshell::gtk
