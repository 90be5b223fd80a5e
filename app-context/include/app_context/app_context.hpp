#pragma once
// Everything the shell needs to know about the application before its event loop starts,
// compiled in as constants.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_context/asset_table.hpp"
#include "app_context/authorisation.hpp"
#include "app_context/semver.hpp"
#include "app_context/url.hpp"

namespace app_context {

// Options of one window. The member initialisers are the shell's defaults; members are named
// like the option keys the pages use when they create windows.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // a page of the app-page scheme, or an absolute URL
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool maximized = false;
  bool focus = true;
  bool transparent = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> theme;  // "light" or "dark"; none follows the system
  std::string titleBarStyle = "visible";
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  bool shadow = true;
  bool incognito = false;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  std::optional<bool> devtools;
  std::optional<std::string> userAgent;
  std::optional<std::string> windowClassname;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> additionalBrowserArgs;
  std::optional<nlohmann::json> windowEffects;
  std::optional<std::string> parent;
  std::optional<std::string> proxyUrl;
  std::optional<std::string> backgroundColor;

  bool operator==(const WindowSettings&) const = default;
};

// What the pages get.
struct SecuritySettings {
  bool injectGlobalInterface = false;
  std::optional<std::string> contentSecurityPolicy;
  std::optional<std::string> devContentSecurityPolicy;
  bool freezePrototype = false;
  bool ipcIsolation = false;
  bool usePrivateMacosInterface = true;
  std::vector<std::pair<std::string, std::string>> extraHeaders;
};

struct BuildSettings {
  std::string frontendOutput;  // directory the asset table was filled from
  Url devServerUrl;            // loaded instead of the asset table by development builds only
};

// Facility name → its settings, in insertion order.
using FacilitySettings = nlohmann::ordered_map<std::string, nlohmann::ordered_json>;

struct AppConfig {
  std::string appName;
  std::string executableName;
  std::string appVersion;
  std::string appIdentifier;
  std::vector<WindowSettings> declaredWindows;
  SecuritySettings securitySettings;
  BuildSettings buildSettings;
  std::vector<std::string> bundleIcons;
  FacilitySettings facilitySettings;
};

struct AppIdentity {
  std::string name;
  Semver version;
};

// Pixels in rows from the top, 8 bits each of red, green, blue and alpha; they stay in the
// program image.
struct WindowIcon {
  std::uint32_t width;
  std::uint32_t height;
  std::span<const std::uint8_t> rgba;
};

struct AppContext {
  AppConfig config;
  AppIdentity identity;
  WindowIcon windowIcon;
  const AssetTable* assets;
  AuthorisationTable authorisation;
};

// Throws std::runtime_error when a constant fails to parse.
AppContext build_app_context();

}  // namespace app_context
