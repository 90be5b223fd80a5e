/*
 * Turns the options object a page sends into WindowSettings. A fixed table maps each JSON key to a
 * member pointer, and a visitor chosen by the member's type checks and stores each value found.
 * The file also builds the app-page addresses that windows load and tests whether an address lies
 * under that origin.
 */
#include "core/window_options.hpp"

#include <optional>
#include <variant>

#include <app_context/authorisation.hpp>

namespace webshell::detail {
namespace {

using Settings = app_context::WindowSettings;
using Member = std::variant<bool Settings::*, double Settings::*, std::optional<double> Settings::*,
                            std::string Settings::*, std::optional<std::string> Settings::*,
                            std::optional<bool> Settings::*>;

// Pairs a JSON key with the settings member it sets. The variant holds a member pointer of one of
// six types, and that type selects the Apply overload.
struct Option {
  std::string_view key;
  Member member;
};

// Every option a page may send. "label" comes from the request itself, not from its options.
const Option kOptions[] = {
    {"url", &Settings::url},
    {"dragDropEnabled", &Settings::dragDropEnabled},
    {"center", &Settings::center},
    {"x", &Settings::x},
    {"y", &Settings::y},
    {"width", &Settings::width},
    {"height", &Settings::height},
    {"minWidth", &Settings::minWidth},
    {"minHeight", &Settings::minHeight},
    {"maxWidth", &Settings::maxWidth},
    {"maxHeight", &Settings::maxHeight},
    {"resizable", &Settings::resizable},
    {"maximizable", &Settings::maximizable},
    {"minimizable", &Settings::minimizable},
    {"closable", &Settings::closable},
    {"title", &Settings::title},
    {"fullscreen", &Settings::fullscreen},
    {"maximized", &Settings::maximized},
    {"focus", &Settings::focus},
    {"transparent", &Settings::transparent},
    {"visible", &Settings::visible},
    {"decorations", &Settings::decorations},
    {"alwaysOnBottom", &Settings::alwaysOnBottom},
    {"alwaysOnTop", &Settings::alwaysOnTop},
    {"visibleOnAllWorkspaces", &Settings::visibleOnAllWorkspaces},
    {"contentProtected", &Settings::contentProtected},
    {"skipTaskbar", &Settings::skipTaskbar},
    {"theme", &Settings::theme},
    {"titleBarStyle", &Settings::titleBarStyle},
    {"hiddenTitle", &Settings::hiddenTitle},
    {"acceptFirstMouse", &Settings::acceptFirstMouse},
    {"shadow", &Settings::shadow},
    {"incognito", &Settings::incognito},
    {"zoomHotkeysEnabled", &Settings::zoomHotkeysEnabled},
    {"browserExtensionsEnabled", &Settings::browserExtensionsEnabled},
    {"useHttpsScheme", &Settings::useHttpsScheme},
    {"devtools", &Settings::devtools},
    {"userAgent", &Settings::userAgent},
    {"windowClassname", &Settings::windowClassname},
    {"tabbingIdentifier", &Settings::tabbingIdentifier},
    {"additionalBrowserArgs", &Settings::additionalBrowserArgs},
    {"parent", &Settings::parent},
    {"proxyUrl", &Settings::proxyUrl},
    {"backgroundColor", &Settings::backgroundColor},
};

// Applies one value; returns the expected kind on a type mismatch.
struct Apply {
  Settings& settings;
  const nlohmann::json& value;

  // A non-optional member takes no null; null gets the same "a boolean" error as any other wrong
  // type.
  std::optional<std::string_view> operator()(bool Settings::*m) const {
    if (!value.is_boolean()) return "a boolean";
    settings.*m = value.get<bool>();
    return std::nullopt;
  }
  std::optional<std::string_view> operator()(std::optional<bool> Settings::*m) const {
    // For optional members, null resets the value to unset. The comma expression resets first and
    // then returns nullopt, meaning no error.
    if (value.is_null()) return (settings.*m).reset(), std::nullopt;
    if (!value.is_boolean()) return "a boolean";
    settings.*m = value.get<bool>();
    return std::nullopt;
  }
  std::optional<std::string_view> operator()(double Settings::*m) const {
    // Any JSON number, integer or not, is accepted and stored as a double, so {"width": 800} sets
    // width to 800.0.
    if (!value.is_number()) return "a number";
    settings.*m = value.get<double>();
    return std::nullopt;
  }
  std::optional<std::string_view> operator()(std::optional<double> Settings::*m) const {
    if (value.is_null()) return (settings.*m).reset(), std::nullopt;
    if (!value.is_number()) return "a number";
    settings.*m = value.get<double>();
    return std::nullopt;
  }
  std::optional<std::string_view> operator()(std::string Settings::*m) const {
    if (!value.is_string()) return "a string";
    settings.*m = value.get<std::string>();
    return std::nullopt;
  }
  std::optional<std::string_view> operator()(std::optional<std::string> Settings::*m) const {
    if (value.is_null()) return (settings.*m).reset(), std::nullopt;
    if (!value.is_string()) return "a string";
    settings.*m = value.get<std::string>();
    return std::nullopt;
  }
};

}  // namespace

Result<app_context::WindowSettings> parse_window_options(const nlohmann::json& options) {
  Settings settings;
  // Null options leave every default in place; anything else that is not an object is an error.
  if (options.is_null()) return settings;
  if (!options.is_object()) return make_error("window options must be an object");
  // Keys are tried in table order, and the first mistyped one stops the parse, so for {"x": "a",
  // "y": 1} the error names `x` although both are wrong. Keys not in the table, "label" among
  // them, are never looked at.
  for (const Option& option : kOptions) {
    auto it = options.find(option.key);
    if (it == options.end()) continue;
    // std::visit calls the Apply overload for the member's type. A non-empty result is the
    // expected kind, giving for example "invalid window option `title`: expected a string".
    if (auto expected = std::visit(Apply{settings, *it}, option.member)) {
      return make_error("invalid window option `" + std::string(option.key) + "`: expected " +
                        std::string(*expected));
    }
  }
  return settings;
}

// A bare prefix test would accept a host that merely begins like the origin. So the character
// after the origin must be the end, '/', '?' or '#': origin + "/a" and origin + "?x" pass, while
// origin followed by more host letters does not.
bool is_app_page(std::string_view uri) {
  if (!uri.starts_with(app_context::app_page_origin)) return false;
  if (uri.size() == app_context::app_page_origin.size()) return true;
  char next = uri[app_context::app_page_origin.size()];
  return next == '/' || next == '?' || next == '#';
}

// With O as the origin, "" and "index.html" give O, and both "about.html" and "/about.html" give O
// + "/about.html". An address already under O is returned unchanged. Any other string, even a full
// address of another site, ends up as a path after O.
std::string page_address(std::string_view url) {
  if (is_app_page(url)) return std::string(url);
  if (url.empty() || url == "index.html") return std::string(app_context::app_page_origin);
  std::string address(app_context::app_page_origin);
  if (!url.starts_with('/')) address += '/';
  address += url;
  return address;
}

}  // namespace webshell::detail
