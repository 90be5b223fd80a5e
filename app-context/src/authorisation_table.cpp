/*
 * Builds the program's fixed authorisation table from constexpr lists. Each facility lists its
 * operations and the capability groups that grant them. build_authorisation_table expands each
 * operation into grants under "<facility>|<operation>", registers a proxy-only URL scope for
 * operations that carry a scopeId, and records one permission manifest per facility, plus a "core"
 * manifest naming the core parts' default sets. Patterns are parsed as the table is built, so a
 * bad label pattern or proxy origin throws before any call is checked. Nothing here fills
 * deniedOperations or globalScopes.
 */
#include <array>
#include <span>

#include "app_context/authorisation.hpp"

namespace app_context {
namespace {

// Which capability groups grant an operation. `all-windows` reaches "main",
// "quick-capture" and every pinned-note window; `main-window` only "main".
enum class Granted {
  Both,           // `all-windows`, then `main-window`
  AllWindows,     // `all-windows` alone
  MainWindow,     // `main-window` alone
  BothMainTwice,  // `all-windows`, then `main-window` twice (the first with the scope, if any)
};
using enum Granted;

// One operation's name and granting groups. A scopeId also makes build_authorisation_table
// register the proxy scope under that id.
struct Operation {
  std::string_view name;
  Granted granted;
  std::optional<std::uint64_t> scopeId = std::nullopt;
};

struct Facility {
  std::string_view name;
  // Facilities whose every operation needs a grant by name (network,
  // clipboard, system-wide keys, ending the process) offer no default set.
  bool hasDefaultSet;
  // Points at one of the constexpr arrays below, which have static storage, so the span stays
  // valid.
  std::span<const Operation> operations;
};

// The core's default set, which both groups grant, spans app, event, image,
// menu, path, resources, tray and parts of webview and window.

constexpr Operation kApp[] = {{"name", Both}, {"version", Both}, {"shell_version", Both}};

constexpr Operation kEvent[] = {{"emit", Both}, {"emit_to", Both}, {"listen", Both}, {"unlisten", Both}};

constexpr Operation kImage[] = {
    {"new", Both}, {"from_bytes", Both}, {"from_path", Both}, {"rgba", Both}, {"size", Both},
};

constexpr Operation kMenu[] = {
    {"new", Both},           {"append", Both},          {"prepend", Both},
    {"insert", Both},        {"remove", Both},          {"remove_at", Both},
    {"items", Both},         {"get", Both},             {"popup", Both},
    {"create_default", Both}, {"set_as_app_menu", Both}, {"set_as_window_menu", Both},
    {"text", Both},          {"set_text", Both},        {"is_enabled", Both},
    {"set_enabled", Both},   {"set_accelerator", Both}, {"set_as_app_windows_menu", Both},
    {"set_as_app_help_menu", Both}, {"is_checked", Both}, {"set_checked", Both},
    {"set_icon", Both},
};

constexpr Operation kPath[] = {
    {"resolve_directory", Both}, {"resolve", Both},  {"normalize", Both}, {"join", Both},
    {"dirname", Both},           {"extname", Both},  {"basename", Both},  {"is_absolute", Both},
};

constexpr Operation kResources[] = {{"close", Both}};

constexpr Operation kTray[] = {
    {"new", Both},         {"get_by_id", Both},   {"remove_by_id", Both},
    {"set_icon", Both},    {"set_menu", Both},    {"set_tooltip", Both},
    {"set_title", Both},   {"set_visible", Both}, {"set_temp_dir_path", Both},
    {"set_icon_as_template", Both}, {"set_show_menu_on_left_click", Both},
};

// Operations marked AllWindows get only the all-windows grant, whose patterns already include
// "main".
constexpr Operation kWebview[] = {
    // core default set
    {"get_all_webviews", Both},
    {"position", Both},
    {"size", Both},
    {"toggle_devtools", Both},
    // every window
    {"create_webview_window", AllWindows},
    {"set_focus", AllWindows},
    {"set_size", AllWindows},
    {"close", AllWindows},
    {"hide", AllWindows},
    {"show", AllWindows},
    // main window only
    {"print", MainWindow},
};

// For Both operations a call from "main" fits two grants, all-windows and main-window, so
// check_call returns both.
constexpr Operation kWindow[] = {
    // core default set: queries and toggle maximise
    {"get_all_windows", Both},
    {"scale_factor", Both},
    {"inner_position", Both},
    {"outer_position", Both},
    {"inner_size", Both},
    {"outer_size", Both},
    {"is_fullscreen", Both},
    {"is_minimized", Both},
    {"is_maximized", Both},
    {"is_focused", Both},
    {"is_decorated", Both},
    {"is_resizable", Both},
    {"is_maximizable", Both},
    {"is_minimizable", Both},
    {"is_closable", Both},
    {"is_visible", Both},
    {"is_enabled", Both},
    {"title", Both},
    {"current_monitor", Both},
    {"primary_monitor", Both},
    {"monitor_from_point", Both},
    {"available_monitors", Both},
    {"cursor_position", Both},
    {"theme", Both},
    {"toggle_maximize", Both},
    // every window, and again for the main window
    {"close", Both},
    {"hide", Both},
    {"show", Both},
    {"set_focus", Both},
    {"set_size", Both},
    // every window
    {"start_dragging", AllWindows},
    {"start_resize_dragging", AllWindows},
    // main window only
    {"center", MainWindow},
    {"create", MainWindow},
    {"maximize", MainWindow},
    {"minimize", MainWindow},
    {"unmaximize", MainWindow},
    {"unminimize", MainWindow},
    {"request_user_attention", MainWindow},
    {"set_always_on_top", MainWindow},
    {"set_closable", MainWindow},
    {"set_content_protected", MainWindow},
    {"set_cursor_grab", MainWindow},
    {"set_cursor_icon", MainWindow},
    {"set_cursor_position", MainWindow},
    {"set_cursor_visible", MainWindow},
    {"set_decorations", MainWindow},
    {"set_fullscreen", MainWindow},
    {"set_icon", MainWindow},
    {"set_ignore_cursor_events", MainWindow},
    {"set_max_size", MainWindow},
    {"set_maximizable", MainWindow},
    {"set_min_size", MainWindow},
    {"set_minimizable", MainWindow},
    {"set_position", MainWindow},
    {"set_resizable", MainWindow},
    {"set_skip_taskbar", MainWindow},
    {"set_title", MainWindow},
};

// register_all and unregister_all fit only "main"; the single register and unregister fit every
// window.
constexpr Operation kGlobalShortcut[] = {
    {"is_registered", Both},       {"register", Both},       {"unregister", Both},
    {"register_all", MainWindow}, {"unregister_all", MainWindow},
};

constexpr Operation kAutostart[] = {{"enable", AllWindows}, {"disable", AllWindows}, {"is_enabled", AllWindows}};

constexpr Operation kDeepLink[] = {{"get_current", AllWindows}};

constexpr Operation kNotification[] = {
    {"is_permission_granted", AllWindows}, {"request_permission", AllWindows},
    {"notify", AllWindows},                {"register_action_types", AllWindows},
    {"register_listener", AllWindows},     {"cancel", AllWindows},
    {"get_pending", AllWindows},           {"remove_active", AllWindows},
    {"get_active", AllWindows},            {"check_permissions", AllWindows},
    {"show", AllWindows},                  {"batch", AllWindows},
    {"list_channels", AllWindows},         {"delete_channel", AllWindows},
    {"create_channel", AllWindows},        {"permission_state", AllWindows},
};

constexpr Operation kProcess[] = {{"exit", AllWindows}, {"restart", AllWindows}};

constexpr Operation kUpdater[] = {
    {"check", AllWindows}, {"download", AllWindows}, {"install", AllWindows}, {"download_and_install", AllWindows},
};

constexpr Operation kWindowState[] = {
    {"filename", AllWindows}, {"restore_state", AllWindows}, {"save_window_state", AllWindows},
};

constexpr Operation kClipboardManager[] = {{"read_text", AllWindows}};

constexpr Operation kClipboard[] = {
    // monitoring
    {"start_monitor", AllWindows},
    {"stop_monitor", AllWindows},
    {"is_monitor_running", AllWindows},
    // reading
    {"available_types", AllWindows},
    {"has_files", AllWindows},
    {"has_html", AllWindows},
    {"has_image", AllWindows},
    {"has_rtf", AllWindows},
    {"has_text", AllWindows},
    {"read_files", AllWindows},
    {"read_file_uris", AllWindows},
    {"read_html", AllWindows},
    {"read_image_base64", AllWindows},
    {"read_image_bytes", AllWindows},
    {"read_rtf", AllWindows},
    {"read_text", AllWindows},
    // writing
    {"clear", AllWindows},
    {"write_files", AllWindows},
    {"write_file_uris", AllWindows},
    {"write_html", AllWindows},
    {"write_html_and_text", AllWindows},
    {"write_image_base64", AllWindows},
    {"write_image_bytes", AllWindows},
    {"write_rtf", AllWindows},
    {"write_text", AllWindows},
};

// Only the main window's scoped grants let requests through, and only to the proxy.
constexpr Operation kHttp[] = {
    {"fetch", BothMainTwice, 1},
    {"fetch_cancel", BothMainTwice, 2},
    {"fetch_read_body", BothMainTwice, 3},
    {"fetch_send", BothMainTwice, 4},
};

// open_url is laid out like the HTTP operations but has no scopeId, so its two main-window grants
// are identical and no scope is registered for it.
constexpr Operation kOpener[] = {{"open_url", BothMainTwice}};

// This order is the order of the "core" manifest's default set, starting with "app:default".
constexpr std::array kCoreParts = {
    Facility{"app", true, kApp},         Facility{"event", true, kEvent},
    Facility{"image", true, kImage},     Facility{"menu", true, kMenu},
    Facility{"path", true, kPath},       Facility{"resources", true, kResources},
    Facility{"tray", true, kTray},       Facility{"webview", true, kWebview},
    Facility{"window", true, kWindow},
};

// Facilities with hasDefaultSet false get manifests listing permissions but no default set. Their
// grants are built the same way, because no check reads the manifests.
constexpr std::array kAddedFacilities = {
    Facility{"autostart", true, kAutostart},
    Facility{"clipboard", false, kClipboard},
    Facility{"clipboard_manager", false, kClipboardManager},
    Facility{"deep_link", true, kDeepLink},
    Facility{"global_shortcut", false, kGlobalShortcut},
    Facility{"http", false, kHttp},
    Facility{"notification", true, kNotification},
    Facility{"process", false, kProcess},
    Facility{"opener", true, kOpener},
    Facility{"updater", true, kUpdater},
    Facility{"window_state", true, kWindowState},
};

// unwrap throws std::runtime_error with the parse message on the first pattern that does not
// parse.
std::vector<WildcardPattern> parse_patterns(std::initializer_list<std::string_view> texts) {
  std::vector<WildcardPattern> patterns;
  for (const auto text : texts) patterns.push_back(WildcardPattern::parse(text).unwrap());
  return patterns;
}

FacilityManifest manifest_of(const Facility& facility) {
  FacilityManifest manifest;
  // Every operation gets an allow- and a deny- permission. The default set lists allow- for every
  // operation not limited to the main window: for window it holds "allow-close" and
  // "allow-start_dragging" but not "allow-center".
  PermissionSet defaults{"The operations that every window of the program may call.", {}};
  for (const Operation& op : facility.operations) {
    const std::string name(op.name);
    manifest.permissions.push_back({"allow-" + name, "Lets a page call " + name + ".", name, true});
    manifest.permissions.push_back({"deny-" + name, "Stops a page from calling " + name + ".", name, false});
    if (op.granted != MainWindow) defaults.permissions.push_back("allow-" + name);
  }
  // The default set is always computed, but it is kept only when the facility offers one.
  if (facility.hasDefaultSet) manifest.defaultSet = std::move(defaults);
  return manifest;
}

}  // namespace

AuthorisationTable build_authorisation_table(std::string_view proxy_origin) {
  const std::string proxy_pattern = std::string(proxy_origin) + "/*";
  UrlPattern::parse(proxy_pattern).unwrap();  // a bad build setting stops the start here, not at the first request

  // Only window labels count here: the webview pattern list is empty, so any_matches on it is
  // always false.
  const OperationGrant all_windows{parse_patterns({"main", "pinned-note-*", "quick-capture"}), {}, std::nullopt,
                                   LocalExecution{}};
  const OperationGrant main_window{parse_patterns({"main"}), {}, std::nullopt, LocalExecution{}};
  // Copies the plain main-window grant and attaches a scope id, which may be none, as it is for
  // open_url.
  const auto scoped_main_window = [&](std::optional<std::uint64_t> scope) {
    OperationGrant grant = main_window;
    grant.scopeId = scope;
    return grant;
  };

  AuthorisationTable table;
  const auto add = [&](const Facility& facility) {
    for (const Operation& op : facility.operations) {
      // operator[] creates the list for a key such as "window|close". If a name appeared twice in
      // one facility, the second entry's grants would be appended to the same list.
      auto& grants = table.allowedOperations[std::string(facility.name) + "|" + std::string(op.name)];
      // For "http|fetch" (BothMainTwice, scope 1) the list becomes: all-windows, main-window with
      // scopeId 1, then plain main-window. A call from "main" fits all three, but only the second
      // contributes a scope. For "window|center" (MainWindow) the list holds only the main-window
      // grant.
      if (op.granted != MainWindow) grants.push_back(all_windows);
      if (op.granted == Both || op.granted == MainWindow) grants.push_back(main_window);
      if (op.granted == BothMainTwice) {
        grants.push_back(scoped_main_window(op.scopeId));
        grants.push_back(main_window);
      }
      if (op.scopeId) table.operationScopes[*op.scopeId] = OperationScope{{nlohmann::json{{"url", proxy_pattern}}}, {}};
    }
    // emplace keeps the first manifest stored under a name.
    table.facilityManifests.emplace(std::string(facility.name), manifest_of(facility));
  };
  for (const Facility& facility : kCoreParts) add(facility);
  for (const Facility& facility : kAddedFacilities) add(facility);

  PermissionSet core_defaults{"The default sets of the core's parts.", {}};
  // The list runs "app:default" through "window:default" in kCoreParts order; the "core" manifest
  // lists no permissions of its own.
  for (const Facility& part : kCoreParts) core_defaults.permissions.push_back(std::string(part.name) + ":default");
  table.facilityManifests.emplace("core", FacilityManifest{std::move(core_defaults), {}});
  return table;
}

}  // namespace app_context
