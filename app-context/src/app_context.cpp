/*
 * Assembles the AppContext from build-time constants: the declared window, the facility settings,
 * the dev-server URL, the parsed version and the authorisation table. The URL and version are
 * parsed and the table is built here, so a malformed build setting throws from build_app_context
 * before the event loop starts, not at first use.
 */
#include "app_context/app_context.hpp"

#include "generated_window_icon.hpp"

namespace app_context {
namespace {

// Build settings, given by CMake.
constexpr const char* update_origin = JOTSPARK_UPDATE_ORIGIN;
constexpr const char* update_pubkey = JOTSPARK_UPDATE_PUBKEY;
constexpr const char* dev_server_url = JOTSPARK_DEV_SERVER_URL;
constexpr const char* proxy_origin = JOTSPARK_PROXY_ORIGIN;
constexpr const char* app_version = JOTSPARK_VERSION;

constexpr const char* app_name = "Jotspark";

// The only declared window: WindowSettings defaults, with the label set explicitly and the title
// taken from the app name.
WindowSettings main_window() {
  WindowSettings main;
  main.label = "main";
  main.title = app_name;
  return main;
}

FacilitySettings facility_settings() {
  FacilitySettings settings;
  nlohmann::ordered_json updater;
  // The double-brace placeholders stay in this string as literal text; nothing here substitutes
  // them.
  updater["endpoints"] = nlohmann::ordered_json::array(
      {std::string(update_origin) + "/updates?target={{target}}&arch={{arch}}&currentVersion={{current_version}}"});
  updater["pubkey"] = update_pubkey;
  settings["updater"] = std::move(updater);
  settings["deep_link"] = nlohmann::ordered_json{{"desktop", {{"schemes", {"jotspark"}}}}};
  return settings;
}

}  // namespace

AppContext build_app_context() {
  AppConfig config;
  config.appName = app_name;
  config.executableName = app_name;
  config.appVersion = app_version;
  config.appIdentifier = "com.jotspark";

  config.declaredWindows = {main_window()};
  config.securitySettings = SecuritySettings{};
  config.buildSettings = BuildSettings{"../../dist/apps/desktop-frontend", parse_url(dev_server_url).unwrap()};
  config.bundleIcons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                        "icons/icon.ico"};
  config.facilitySettings = facility_settings();

  const AssetTable* assets = &frontend_assets;
  AppIdentity identity{app_name, parse_semver(app_version).unwrap()};

  AuthorisationTable authorisation = build_authorisation_table(proxy_origin);

  return AppContext{std::move(config), std::move(identity), generated_window_icon, assets, std::move(authorisation)};
}

}  // namespace app_context
